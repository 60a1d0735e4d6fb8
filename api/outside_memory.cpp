// The outside-memory accounts of a state: one record in its registry.
#include "api/outside_memory.h"

#include <algorithm>

#include "api/binding.h"

namespace {

// Taken since the last collection before another may run: a game's first sounds and fonts load
// without any, and a collection's cost is spread over at least this much decoding.
constexpr size_t kCollectionFloor = size_t{16} << 20;

struct OutsideMemory {
  size_t held;
  size_t takenSinceCollection;
  size_t heldAfterCollection;
};

const char kRecordKey = 0;  // its address is the registry key

OutsideMemory* findRecord(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kRecordKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* record = static_cast<OutsideMemory*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return record;
}

}  // namespace

void holdOutsideMemory(lua_State* L, size_t bytes) {
  if (bytes == 0) return;
  OutsideMemory* record = findRecord(L);
  if (!record) {
    // Made at the first hold; a collection it runs finds nothing held yet to release.
    record = static_cast<OutsideMemory*>(lua_newuserdata(L, sizeof(OutsideMemory)));
    *record = OutsideMemory{0, 0, 0};
    lua_pushlightuserdata(L, const_cast<char*>(&kRecordKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
  }
  record->held += bytes;
  record->takenSinceCollection += bytes;
  if (record->takenSinceCollection <= std::max(kCollectionFloor, record->heldAfterCollection)) return;
  // Finalisers release what they free into the record while this runs.
  lua_gc(L, LUA_GCCOLLECT, 0);
  record->heldAfterCollection = record->held;
  record->takenSinceCollection = 0;
}

void releaseOutsideMemory(lua_State* L, size_t bytes) {
  OutsideMemory* record = bytes ? findRecord(L) : nullptr;
  if (record) record->held -= std::min(bytes, record->held);
}
