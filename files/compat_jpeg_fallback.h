// The compatibility mode's second JPEG decoder: libjpeg reads the files the own decoder refuses
// (progressive, arithmetic-coded, grey-scale, CMYK), within the same size limit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/image_load.h"

// The decoder to install as gJpegFallback; nullptr when the program was built without libjpeg.
JpegFallbackDecoder compatJpegFallback();
