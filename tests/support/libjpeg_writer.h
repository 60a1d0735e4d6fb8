// JPEG files that cjpeg cannot write (CMYK inks, more than 100 scans), made with libjpeg's own
// encoder. Only where libjpeg's headers are installed: the compatibility mode's second decoder
// needs the same library.
#pragma once
#if __has_include(<jpeglib.h>)
#define MORVANE_TEST_HAVE_LIBJPEG 1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

// width x height pixels of `components` samples each, coded as `space` with every component full
// size. A scan script, when given, makes a multi-scan (progressive) file.
inline std::string encodeWithLibjpeg(int width, int height, J_COLOR_SPACE space, int components,
                                     const std::vector<uint8_t>& samples, int quality,
                                     const std::vector<jpeg_scan_info>& scans = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, space);
  jpeg_set_quality(&info, quality, TRUE);
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t{info.next_scanline} * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// A progressive script that sends the DC coefficients of all components in one scan, then every AC
// coefficient of every component in a scan of its own: 1 + 63 x components scans.
inline std::vector<jpeg_scan_info> oneScanPerCoefficient(int components) {
  std::vector<jpeg_scan_info> scans;
  jpeg_scan_info dc{};
  dc.comps_in_scan = components;
  for (int c = 0; c < components; ++c) dc.component_index[c] = c;
  scans.push_back(dc);
  for (int c = 0; c < components; ++c)
    for (int k = 1; k < 64; ++k) {
      jpeg_scan_info ac{};
      ac.comps_in_scan = 1;
      ac.component_index[0] = c;
      ac.Ss = k;
      ac.Se = k;
      scans.push_back(ac);
    }
  return scans;
}
#endif
