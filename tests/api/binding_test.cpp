// Class registration, object creation and checking as scripts see them.
#include <gtest/gtest.h>

#include <string>

#include "api/binding.h"

namespace {

// Registers two small classes in Lua states, runs script snippets against them and compares the
// outcomes, mostly error messages word for word. Both classes use this payload, so their objects
// have the same size and only the tag tells them apart. The fixture gives each test a fresh state,
// in which globals set by one run() call remain for the next. The ClassInfo records outlive the
// states and are shared between them, which the last test exercises by keeping several states open
// at once.
struct ProbePayload {
  ClassTag tag;
  int32_t value;
};

ClassInfo gProbe{"Probe", classTag("Prob"), sizeof(ProbePayload)};
ClassInfo gOther{"Other", classTag("Othr"), sizeof(ProbePayload)};

int newProbe(lua_State* L) {
  auto* payload = static_cast<ProbePayload*>(pushObject(L, gProbe));
  // The new object already sits on top of the stack, so a count above 1 means an argument was
  // passed. Probe.new(7) has 7 at index 1 and the object at 2; Probe.new() has the object itself
  // at index 1, which must not be read as a number.
  payload->value = lua_gettop(L) > 1 ? checkInteger(L, 1) : 0;
  return 1;
}

int newOther(lua_State* L) {
  pushObject(L, gOther);
  return 1;
}

int probeValue(lua_State* L) {
  lua_pushinteger(L, static_cast<ProbePayload*>(checkObject(L, 1, gProbe))->value);
  return 1;
}

int probeToString(lua_State* L) {
  lua_pushfstring(L, "Probe %d", static_cast<ProbePayload*>(checkObject(L, 1, gProbe))->value);
  return 1;
}

int readInteger(lua_State* L) {
  lua_pushinteger(L, checkInteger(L, 1));
  return 1;
}

const luaL_Reg kProbeFunctions[] = {{"new", newProbe}, {"value", probeValue}, {nullptr, nullptr}};
const luaL_Reg kOtherFunctions[] = {{"new", newOther}, {nullptr, nullptr}};
const luaL_Reg kProbeMeta[] = {{"__tostring", probeToString}, {nullptr, nullptr}};

class BindingTest : public testing::Test {
 protected:
  lua_State* L = nullptr;
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    registerClass(L, gProbe, kProbeFunctions, kProbeMeta);
    registerClass(L, gOther, kOtherFunctions, kProbeMeta);
    lua_register(L, "readInteger", readInteger);
  }
  void TearDown() override { lua_close(L); }

  // Runs code; returns "" on success or the error message (without its position prefix).
  std::string run(const std::string& code) {
    // Loading and running both leave their error message on the stack, so one branch serves syntax
    // and runtime errors. The chunk name "=t" makes Lua prefix positions as "t:1: ".
    if (luaL_loadbuffer(L, code.data(), code.size(), "=t") || lua_pcall(L, 0, 0, 0)) {
      // Copied before the pop, after which Lua may collect the string.
      std::string message = lua_tostring(L, -1);
      lua_pop(L, 1);
      // Cuts through the first space, turning "t:1: loop in gettable" into "loop in gettable"; a
      // message without the prefix passes unchanged.
      if (message.rfind("t:", 0) == 0) message = message.substr(message.find(' ') + 1);
      return message;
    }
    return "";
  }
};

}  // namespace

TEST_F(BindingTest, ClassTableAndMetatable) {
  EXPECT_EQ(run("assert(getmetatable(Probe) == debug.getregistry().Probe)"), "");
  EXPECT_EQ(run("assert(package.loaded.Probe == Probe)"), "");
  EXPECT_EQ(run("local mt = getmetatable(Probe) assert(rawget(mt, 'new') == nil)"), "");
  EXPECT_EQ(run("assert(Probe.__tostring ~= nil)"), "") << "before the first object __index is the metatable";
  // A missing name gives nil only while no object has been made; the next test shows the same
  // lookup failing afterwards.
  EXPECT_EQ(run("assert(Probe.foo == nil)"), "");
}

TEST_F(BindingTest, ObjectsFindTheClassFunctionsAndTheChainLoops) {
  EXPECT_EQ(run("p = Probe.new(7) assert(p:value() == 7) assert(tostring(p) == 'Probe 7')"), "");
  // Once an object exists, __index leads to the Probe table, whose own metatable is the same one.
  // A missing name therefore goes round in a circle until Lua gives up with this error, instead of
  // giving nil.
  EXPECT_EQ(run("local x = Probe.foo"), "loop in gettable");
  EXPECT_EQ(run("local x = p.foo"), "loop in gettable");
}

TEST_F(BindingTest, ReassigningTheGlobalRepointsEveryObject) {
  // The constructor is saved first because clearing the global removes the usual way to reach it.
  // Making q then repoints the shared metatable at the global's current value, nil, so p loses its
  // methods too although it was made earlier.
  EXPECT_EQ(run("p = Probe.new(1) local make = Probe.new Probe = nil q = make(2)"), "");
  EXPECT_EQ(run("p:value()"), "attempt to index global 'p' (a userdata value)");
}

TEST_F(BindingTest, CheckObjectMessages) {
  // The wording depends on how the function was reached. A colon call reports a bad self instead
  // of argument 1, and a __tostring called from within tostring has no name, hence '?'.
  struct Case { const char* code; const char* message; } cases[] = {
      {"Probe.value()", "bad argument #1 to 'value' (Probe expected, got no value)"},
      {"Probe.value(1)", "bad argument #1 to 'value' (Probe expected, got number)"},
      {"Probe.value(Other.new(1))", "bad argument #1 to 'value' (Probe expected, got userdata)"},
      {"Probe:value()", "calling 'value' on bad self (Probe expected, got table)"},
      {"tostring(Probe)", "bad argument #1 to '?' (Probe expected, got table)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(run(c.code), c.message);
  }
}

// The debug library can put a class metatable on any userdata: an empty proxy (wrong size) and an
// object of another class of the same size (wrong tag) must both be refused, never read.
TEST_F(BindingTest, AUserdataWearingTheClassMetatableIsRefused) {
  struct Case { const char* code; const char* message; } cases[] = {
      {"local u = newproxy() debug.setmetatable(u, debug.getregistry().Probe) return Probe.value(u)",
       "bad argument #1 to 'value' (Probe expected, got userdata)"},
      {"local o = Other.new() debug.setmetatable(o, debug.getregistry().Probe) return tostring(o)",
       "bad argument #1 to '?' (Probe expected, got userdata)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(run(c.code), c.message);
  }
  EXPECT_EQ(run("p = Probe.new(3) assert(p:value() == 3)"), "") << "real objects still pass";
}

TEST_F(BindingTest, CheckIntegerRoundsAndAcceptsNumericStrings) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Whatever does not fit 32 bits
  // gives the lowest integer whatever its sign, so 2^31, one past the largest value, and positive
  // infinity both come out negative. Strings follow Lua's own number conversion, which takes
  // hexadecimal and surrounding spaces.
  struct Case { const char* argument; const char* result; } cases[] = {
      {"2.5", "2"}, {"3.5", "4"}, {"-2.5", "-2"}, {"127.5", "128"}, {"'12'", "12"}, {"' 0x10 '", "16"},
      {"2^31", "-2147483648"}, {"-2^31 - 1", "-2147483648"}, {"0/0", "-2147483648"}, {"1/0", "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // run() discards a chunk's results, so the value is handed over in a global.
    EXPECT_EQ(run(std::string("r = readInteger(") + c.argument + ")"), "");
    lua_getglobal(L, "r");
    EXPECT_STREQ(lua_tostring(L, -1), c.result);
    lua_pop(L, 1);
  }
  EXPECT_EQ(run("readInteger('twelve')"), "bad argument #1 to 'readInteger' (number expected, got string)");
  EXPECT_EQ(run("readInteger()"), "bad argument #1 to 'readInteger' (number expected, got no value)");
}

// Checks compare against the metatable of the state that registered the class last; that pointer
// must never outlive its state, and objects of any other live state must still pass.
TEST(ClassMetatableMemory, ClosingAStateForgetsItsMetatableAndOtherStatesKeepWorking) {
  auto open = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    registerClass(state, gProbe, kProbeFunctions, kProbeMeta);
    registerClass(state, gOther, kOtherFunctions, kProbeMeta);
    return state;
  };
  // Unlike the fixture's run(), this keeps the position prefix; the callers here only ask whether
  // the message is empty.
  auto run = [](lua_State* state, const char* code) {
    if (luaL_dostring(state, code) == 0) return std::string();
    std::string message = lua_tostring(state, -1);
    lua_pop(state, 1);
    return message;
  };
  lua_State* first = open();
  ASSERT_EQ(run(first, "p = Probe.new(4)"), "");
  // Registering again moves the shared metatable pointers to the second state, so checks in the
  // first can no longer match on them and must still accept its own objects.
  lua_State* second = open();
  EXPECT_EQ(run(first, "assert(p:value() == 4) assert(Probe.new(5):value() == 5)"), "");
  // Failing to match the pointer must not turn into accepting anything: an object of the other
  // class is still refused.
  EXPECT_NE(run(first, "Probe.value(Other.new())"), "");
  lua_close(second);
  // The first state is still open here, but the pointer belonged to the second; it goes back to
  // null rather than to the first state's metatable.
  EXPECT_EQ(gProbe.metatable.load(), nullptr);
  EXPECT_EQ(run(first, "assert(p:value() == 4)"), "");
  EXPECT_NE(run(first, "Probe.value(Other.new())"), "");

  // A script that drops every registry reference to the sentinel only makes checks slower.
  lua_State* third = open();
  // References made with luaL_ref live under number keys, so clearing those drops them while the
  // class metatables, under string keys, stay. Lua allows assigning nil to existing fields during
  // pairs. The check on q runs after the collections, in the same chunk.
  EXPECT_EQ(run(third, "q = Probe.new(6) local r = debug.getregistry() "
                       "for k, v in pairs(r) do if type(k) == 'number' then r[k] = nil end end "
                       "collectgarbage() collectgarbage() assert(q:value() == 6)"), "");
  // The third state is still open, so it was the collection, not lua_close, that cleared the
  // pointer.
  EXPECT_EQ(gProbe.metatable.load(), nullptr);
  EXPECT_NE(run(third, "Probe.value(Other.new())"), "");
  lua_close(third);
  lua_close(first);
  // Closing the last state, whose metatables were not the remembered ones, must leave both
  // pointers null.
  EXPECT_EQ(gProbe.metatable.load(), nullptr);
  EXPECT_EQ(gOther.metatable.load(), nullptr);
}
