// The compatibility mode's second JPEG decoder: libjpeg reads the files the own decoder refuses
// (progressive, arithmetic-coded, grey-scale, CMYK), within the same size limit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/image_load.h"

// Every scan of a progressive file is a pass over the whole picture, and a valid scan may hold
// next to nothing, so the scans a file may have shrink with its size: at most kMaxJpegScans (more
// than any encoder writes), and at most kMaxJpegScanPixels / (width x height): 16 for a picture at
// the size limit, where encoders write about 10.
constexpr int32_t kMaxJpegScans = 100;
constexpr int64_t kMaxJpegScanPixels = kMaxImagePixels * 16;
int32_t jpegScanLimit(int64_t width, int64_t height);

// The decoder to install as gJpegFallback; nullptr when the program was built without libjpeg.
JpegFallbackDecoder compatJpegFallback();
