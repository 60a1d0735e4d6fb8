// Zip archives for tests, written by libzip's own writer, and the header fields that the hostile
// cases change afterwards (a writer will not make most of them).
#pragma once
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

struct ZipItem {
  std::string name;       // ending in '/': a folder
  std::string contents;
  uint32_t unixMode = 0;  // file type and permissions kept in the external attributes; 0: the writer's own
  bool stored = false;    // kept uncompressed
};

// The archive's bytes; empty when libzip fails. Names are written as given, '..' and all.
inline std::string zipBytes(const std::vector<ZipItem>& items) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return std::string();
  zip_source_keep(target);
  zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  bool ok = zip != nullptr;
  for (const ZipItem& item : items) {
    if (!ok) break;
    zip_int64_t index = -1;
    if (!item.name.empty() && item.name.back() == '/') {
      index = zip_dir_add(zip, item.name.c_str(), ZIP_FL_ENC_RAW);
    } else if (zip_source_t* data = zip_source_buffer(zip, item.contents.data(), item.contents.size(), 0)) {
      index = zip_file_add(zip, item.name.c_str(), data, ZIP_FL_ENC_RAW);
      if (index < 0) zip_source_free(data);
    }
    ok = index >= 0;
    if (ok && item.stored) ok = zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    if (ok && item.unixMode) {
      ok = zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                            item.unixMode << 16) == 0;
    }
  }
  if (zip && (!ok || zip_close(zip) != 0)) {
    zip_discard(zip);
    ok = false;
  }
  std::string bytes;
  zip_stat_t stat;
  if (ok && zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0) {
    bytes.resize(stat.size);
    if (zip_source_read(target, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) bytes.clear();
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

// Where each header of one kind starts, in the archive's order: "PK\1\2" for the central
// directory's, "PK\3\4" for the local ones. The tests' contents hold no such bytes.
inline std::vector<size_t> zipHeaders(const std::string& bytes, char kind) {
  const std::string signature = std::string("PK") + kind + static_cast<char>(kind + 1);
  std::vector<size_t> found;
  for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
    found.push_back(at);
  }
  return found;
}

inline void putLittleEndian(std::string* bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width && at + i < bytes->size(); ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// The same field of an entry in its central header and its local header (offsets within each).
inline void patchZipEntry(std::string* bytes, size_t entry, size_t centralOffset, size_t localOffset, uint64_t value,
                          int width) {
  const std::vector<size_t> central = zipHeaders(*bytes, '\1');
  const std::vector<size_t> local = zipHeaders(*bytes, '\3');
  if (entry < central.size()) putLittleEndian(bytes, central[entry] + centralOffset, value, width);
  if (entry < local.size()) putLittleEndian(bytes, local[entry] + localOffset, value, width);
}

// The fields hostile cases change.
inline void setZipFlags(std::string* bytes, size_t entry, uint16_t flags) { patchZipEntry(bytes, entry, 8, 6, flags, 2); }
inline void setZipMethod(std::string* bytes, size_t entry, uint16_t method) { patchZipEntry(bytes, entry, 10, 8, method, 2); }
inline void setZipCrc(std::string* bytes, size_t entry, uint32_t crc) { patchZipEntry(bytes, entry, 16, 14, crc, 4); }
inline void setZipSize(std::string* bytes, size_t entry, uint32_t size) { patchZipEntry(bytes, entry, 24, 22, size, 4); }

// Every occurrence of from (a name, in both of its headers) changed to to, of the same length.
inline void renameInZip(std::string* bytes, const std::string& from, const std::string& to) {
  for (size_t at = bytes->find(from); at != std::string::npos; at = bytes->find(from, at + to.size())) {
    bytes->replace(at, from.size(), to);
  }
}
