// The instance record's one JSON form: what is accepted on reading, the defaults that fill
// missing keys, and the compact text the writer gives back; and a round trip through the store.
#include "instances/instance_record.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "instances/instance_store.hpp"
#include "storage/db_support.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::instances;
namespace vt = varuno::testing;

namespace {

// The members of a complete record, in written order, as raw JSON values.
const std::vector<std::pair<std::string, std::string>> kMembers = {
    {"id", R"("i")"},          {"name", R"("n")"},       {"version", R"("1.21.1")"},
    {"loader", R"("vanilla")"}, {"java_path", R"("")"},   {"memory_mb", "2048"},
    {"jvm_args", "[]"},        {"created_at", R"("t")"}, {"updated_at", R"("t")"}};

// The record's object with `changes` applied: a member given again replaces its value in place,
// an empty value drops it, a new one is added at the end.
std::string object_with(const std::vector<std::pair<std::string, std::string>>& changes) {
    auto members = kMembers;
    for (const auto& [key, value] : changes) {
        auto it = std::ranges::find(members, key, &std::pair<std::string, std::string>::first);
        if (it == members.end())
            members.emplace_back(key, value);
        else
            it->second = value;
    }
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (value.empty()) continue;
        if (out.size() > 1) out += ",";
        out += "\"" + key + "\":" + value;
    }
    return out + "}";
}

const std::string kDefaultEnvironment =
    R"({"mode":"isolated","source_instance_id":null,"shares":[],"acknowledged":false})";
const std::string kDefaultDisplay =
    R"({"width":1280,"height":720,"fullscreen":false,"launch_behavior":null,"notes":""})";

// The written text of the complete record with the given environment, display and memory.
std::string written(const std::string& environment = kDefaultEnvironment,
                    const std::string& display = kDefaultDisplay, const std::string& memory = "2048",
                    const std::string& account = "null") {
    return R"({"environment":)" + environment +
           R"(,"id":"i","name":"n","version":"1.21.1","loader":"vanilla","loader_version":null,)"
           R"("imported_version":null,"java_path":"","memory_mb":)" +
           memory + R"(,"jvm_args":[],"account_id":)" + account +
           R"(,"created_at":"t","updated_at":"t","display":)" + display + "}";
}

struct Case {
    const char* what;
    std::string json;
    std::string expected;  // the written text, or for a refusal a part of the reader's text
    bool refused = false;
};

}  // namespace

TEST(InstanceRecord, ReadingAndWritingFollowTheOneJsonForm) {
    const std::string base13 =
        R"([{},"i","n","1.21.1","vanilla",null,null,"",2048,[],null,"t","t")";
    const Case cases[] = {
        {"defaults fill environment and display", object_with({}), written()},
        {"an empty environment", object_with({{"environment", "{}"}}), written()},
        {"a shared environment keeps its source",
         object_with({{"environment", R"({"mode":"shared","source_instance_id":"s"})"}}),
         written(R"({"mode":"shared","source_instance_id":"s","shares":[],"acknowledged":false})")},
        {"a display with only a width", object_with({{"display", R"({"width":1920})"}}),
         written(kDefaultEnvironment,
                 R"({"width":1920,"height":720,"fullscreen":false,"launch_behavior":null,"notes":""})")},
        {"a null launch behaviour", object_with({{"display", R"({"launch_behavior":null})"}}), written()},
        {"the largest u32", object_with({{"memory_mb", "4294967295"}}),
         written(kDefaultEnvironment, kDefaultDisplay, "4294967295")},
        {"unknown keys at every level are dropped",
         object_with({{"extra", "[1,{\"a\":2}]"},
                      {"environment", R"({"x":1,"shares":[{"folder":"mods","source_instance_id":"s","y":0}]})"},
                      {"display", R"({"z":null})"}}),
         written(R"({"mode":"isolated","source_instance_id":null,"shares":[{"folder":"mods","source_instance_id":"s"}],"acknowledged":false})")},
        {"any key order and white space around", "  \n" + std::string(R"({"account_id":"a",)") +
                                                     object_with({}).substr(1) + " \n",
         written(kDefaultEnvironment, kDefaultDisplay, "2048", R"("a")")},
        {"an array of 13 values", base13 + "]", written()},
        {"an array of 14 values", base13 + R"(,[1920,1080,true,"keep","x"]])",
         written(kDefaultEnvironment,
                 R"({"width":1920,"height":1080,"fullscreen":true,"launch_behavior":"keep","notes":"x"})")},
        {"nested arrays", R"([["shared","s",[["mods","m"]],true],)" + base13.substr(4) + "]",
         written(R"({"mode":"shared","source_instance_id":"s","shares":[{"folder":"mods","source_instance_id":"m"}],"acknowledged":true})")},

        {"no loader", object_with({{"loader", ""}}), "missing field `loader`", true},
        {"no java path", object_with({{"java_path", ""}}), "missing field `java_path`", true},
        {"no memory", object_with({{"memory_mb", ""}}), "missing field `memory_mb`", true},
        {"no JVM arguments", object_with({{"jvm_args", ""}}), "missing field `jvm_args`", true},
        {"no creation time", object_with({{"created_at", ""}}), "missing field `created_at`", true},
        {"no change time", object_with({{"updated_at", ""}}), "missing field `updated_at`", true},
        {"one past the u32 range", object_with({{"memory_mb", "4294967296"}}), "expected u32", true},
        {"a negative memory", object_with({{"memory_mb", "-1"}}), "expected u32", true},
        {"a fraction", object_with({{"memory_mb", "2048.0"}}), "floating point", true},
        {"an exponent", object_with({{"memory_mb", "2e3"}}), "floating point", true},
        {"a null environment", object_with({{"environment", "null"}}), "expected struct Environment", true},
        {"a null display", object_with({{"display", "null"}}), "expected struct InstanceDisplay", true},
        {"a share without its source",
         object_with({{"environment", R"({"shares":[{"folder":"mods"}]})"}}),
         "missing field `source_instance_id`", true},
        {"a share array of one value", object_with({{"environment", R"({"shares":[["mods"]]})"}}),
         "invalid length 1", true},
        {"a key given twice", object_with({{"name", R"("a","name":"b")"}}), "duplicate field `name`", true},
        {"a key given twice inside the display", object_with({{"display", R"({"width":1,"width":2})"}}),
         "duplicate field `width`", true},
        {"an array of 12 values", R"([{},"i","n","1.21.1","vanilla",null,null,"",2048,[],null,"t"])",
         "invalid length 12", true},
        {"an array of 15 values", base13 + R"(,{},0])", "trailing characters", true},
        {"not an object", R"("record")", "expected struct Instance", true},
        {"something after the record", object_with({}) + " {}", "trailing characters", true},
    };
    for (const auto& c : cases) {
        auto read = parse_instance(c.json);
        if (c.refused) {
            ASSERT_FALSE(read) << c.what;
            EXPECT_NE(read.error().message.find(c.expected), std::string::npos)
                << c.what << ": " << read.error().message;
            continue;
        }
        ASSERT_TRUE(read) << c.what << ": " << read.error().message;
        EXPECT_EQ(serialize_instance(*read), c.expected) << c.what;
        // The written text reads back as the same record, also from a JSON value.
        EXPECT_EQ(parse_instance(serialize_instance(*read)).value(), *read) << c.what;
        EXPECT_EQ(instance_from_json_value(instance_to_json_value(*read)).value(), *read) << c.what;
        EXPECT_EQ(instance_to_json_value(*read).dump(), c.expected) << c.what;
    }
    EXPECT_EQ(serialize_environment(default_environment()), kDefaultEnvironment);
    EXPECT_EQ(default_loader_name(), "vanilla");
}

TEST(InstanceRecord, RoundTripThroughTheStore) {
    vt::TempDir tmp;
    setenv("HOME", (tmp / "home").c_str(), 1);
    auto paths = storage::init_storage(tmp / "root").value();

    Instance record = parse_instance(object_with({{"id", R"("a")"}})).value();
    record.name = "따옴표 \" 와 \\ 그리고 \n 줄";
    record.environment.shares = {{"saves", "s"}};
    record.display.launch_behavior = "hide";
    record.jvm_args = {"-XX:+UseG1GC"};
    ASSERT_TRUE(upsert_instance(paths, record));
    Instance other = record;
    other.id = "b";
    ASSERT_TRUE(upsert_instance(paths, other));
    record.memory_mb = 4096;
    ASSERT_TRUE(upsert_instance(paths, record));  // replaced in place

    auto listed = list_instances(paths).value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], record);
    EXPECT_EQ(listed[1].id, "b");
    EXPECT_EQ(load_instance(paths, "a").value(), record);
    EXPECT_EQ(vt::rows(paths, "SELECT json FROM instances WHERE id='a'"),
              std::vector<std::string>{serialize_instance(record)});
    // Ids are compared byte for byte.
    for (const char* id : {"A", "a ", ""})
        EXPECT_EQ(load_instance(paths, id).error().message, storage::kInstanceNotFoundMessage) << id;

    // One row that does not read fails every listing and load, naming that row.
    ASSERT_EQ(vt::exec(paths, R"(INSERT INTO instances VALUES('bad', '{"id":"bad"}'))"), "");
    const std::string expected =
        "저장된 인스턴스 기록을 읽을 수 없습니다(bad): missing field `name` at line 1 column 12";
    EXPECT_EQ(list_instances(paths).error().message, expected);
    EXPECT_EQ(load_instance(paths, "a").error().message, expected);
}
