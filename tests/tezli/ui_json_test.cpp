#include <gtest/gtest.h>

#include "tezli/build.h"
#include "tezli/ui_json.h"

namespace orvel::tezli {
namespace {

PluginRuntime built(const std::string& script) {
    auto runtime = build_runtime(script, "/p/demo");
    EXPECT_TRUE(runtime) << runtime.error().message;
    return runtime ? std::move(*runtime) : PluginRuntime{};
}

// The page draws controls from these keys alone: all nine, always, with null for absent values.
TEST(ControlJson, EveryMemberIsPresent) {
    const auto runtime = built("l = CreateList('a', 'b')\nline = CreateLine(200, portrait)\nbare = CreateLine\n");
    const auto tree = controls_to_json(runtime.controls);
    EXPECT_EQ(tree.dump(), Json::parse(R"([
        {"name":"l","type":"list","text":"","layout":"left","list":["a","b"],"checked":false,"selected":null,"lineLength":null,"portrait":false},
        {"name":"line","type":"line","text":"","layout":"left","list":[],"checked":false,"selected":null,"lineLength":200,"portrait":true},
        {"name":"bare","type":"line","text":"","layout":"left","list":[],"checked":false,"selected":null,"lineLength":null,"portrait":false}
    ])").dump());
    EXPECT_EQ(controls_to_json({}).dump(), "[]");
}

TEST(ControlJson, ASelectedItemIsAString) {
    ControlNode node = make_node("l", ControlKind{ControlKind::Kind::List, {}, {"a"}, {}, false});
    node.selected = "a";
    EXPECT_EQ(control_to_json(node)["selected"], "a");
}

TEST(PageInjection, WithoutABlockIsEmpty) {
    const auto runtime = built("t = CreateText('x')\npage home:\n  greeting = 'Hi'\n");
    EXPECT_EQ(page_inject_controls_to_json(runtime, "home").dump(), R"({"controls":[],"overrides":{"greeting":"Hi"}})");
    EXPECT_EQ(page_inject_controls_to_json(runtime, "version").dump(), R"({"controls":[],"overrides":{}})");
    EXPECT_EQ(page_inject_controls_to_json(runtime, "Home").dump(), R"({"controls":[],"overrides":{}})");
}

TEST(NotifyJson, KindAndText) {
    EXPECT_EQ(notify_to_json({Notify::Kind::Toast, "done"}).dump(), R"({"kind":"toast","text":"done"})");
    EXPECT_EQ(notifications_to_json({{Notify::Kind::Popup, "a"}, {Notify::Kind::Toast, "b"}}).dump(),
              R"([{"kind":"popup","text":"a"},{"kind":"toast","text":"b"}])");
}

}  // namespace
}  // namespace orvel::tezli
