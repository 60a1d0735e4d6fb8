// Blitting: clipping a request against its target and the four copy paths.
#pragma once
#include "draw/surface.h"

struct BlitRequest {
  int32_t sx = 0, sy = 0, w = 0, h = 0;  // source rectangle
  int32_t dx = 0, dy = 0;                // destination corner
};

// Adjusts the request in place against a target of targetWidth x targetHeight; false refuses it.
// The moved source corner is compared with the target's width (and height), not the source's:
// scripts depend on it.
bool clipBlit(BlitRequest* request, int32_t targetWidth, int32_t targetHeight);
// Cuts an accepted request further so that it never reads outside the source; false when
// nothing of the source is left.
bool clipBlitToSource(BlitRequest* request, const Surface* source);

// The request must have passed both clips. Source and target may share pixels: each source word
// is read when it is processed, after earlier writes of the same blit.
void copyRect(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request);
void copyRectKeyed(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request);
void blendRect(const Surface* source, Surface* target, const BlitRequest& request);
