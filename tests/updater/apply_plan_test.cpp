// The staged plan: its file, and the checks applying repeats before anything is started.
#include <gtest/gtest.h>

#include "updater/apply_plan.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using updater::ApplyPlan;

class Plan : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        write_install(staged, "new");
    }
    ApplyPlan plan() const { return ApplyPlan{"v2", install, staged, workdir, 1700000000}; }
    void save(const ApplyPlan& p) { ASSERT_TRUE(p.save(workdir)); }
    // An arrangement that saves the plan with one change.
    std::function<void()> saved_with(std::function<void(ApplyPlan&)> edit) {
        return [this, edit] {
            ApplyPlan p = plan();
            edit(p);
            save(p);
        };
    }
    std::string load_error(std::string_view version = "v2") {
        auto loaded = ApplyPlan::load_for(site, version);
        return loaded ? "loaded" : loaded.error().message;
    }

    fs::path workdir = data_dir / "updates" / "v2";
    fs::path staged = workdir / "stage" / "Orvel Launcher";
};

TEST_F(Plan, IsWrittenAsPrettyJsonInFieldOrder) {
    save(plan());
    EXPECT_EQ(read_file(workdir / "plan.json"),
              "{\n  \"version\": \"v2\",\n  \"target\": \"" + install.string() + "\",\n  \"staged\": \"" + staged.string() +
                  "\",\n  \"workdir\": \"" + workdir.string() + "\",\n  \"created_at\": 1700000000\n}");
    auto loaded = ApplyPlan::load_for(site, "v2");
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->staged, staged);
    EXPECT_EQ(loaded->created_at, 1700000000u);
}

TEST_F(Plan, APathThatIsNoUtf8IsTheWritersError) {
    ApplyPlan p = plan();
    p.staged = workdir / "stage" / "\xff";
    auto saved = p.save(workdir);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message.find("UTF-8"), std::string::npos) << saved.error().message;
}

TEST_F(Plan, ADamagedPlanNamesItsFault) {
    fs::create_directories(workdir);
    struct Case {
        const char* text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"version":"v2","target":"/a","staged":"/b","workdir":"/c"})", "更新计划已损坏: missing field `created_at`"},
        {R"({"version":"v2","version":"v2","target":"/a","staged":"/b","workdir":"/c","created_at":1})",
         "更新计划已损坏: duplicate field `version`"},
        {R"({"version":"v2","target":"/a","staged":"/b","workdir":"/c","created_at":-1})",
         "更新计划已损坏: invalid type for `created_at`: expected a non-negative integer"},
        {R"({"version":2,"target":"/a","staged":"/b","workdir":"/c","created_at":1})",
         "更新计划已损坏: invalid type for `version`: expected a string"},
        {R"([])", "更新计划已损坏: invalid type: expected a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(workdir / "plan.json", c.text);
        EXPECT_EQ(load_error(), c.message);
    }
    write_file(workdir / "plan.json", "{\"version\":");
    EXPECT_EQ(load_error().rfind("更新计划已损坏: ", 0), 0u);
}

TEST_F(Plan, EveryCheckOfApplyingHasItsMessage) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string version;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"never prepared", [] {}, "v3", "没有找到待安装的更新，请重新下载"},
        {"no version at all", [] {}, "..", "没有找到待安装的更新，请重新下载"},
        {"uncleaned text", [] {}, "v2 ", "更新计划与当前版本不匹配，请重新下载"},
        {"other version in the plan",
         saved_with([](ApplyPlan& p) { p.version = "v1"; }),
         "v2", "更新计划与当前版本不匹配，请重新下载"},
        {"staged gone", [this] { fs::remove_all(staged); }, "v2", "更新文件已不存在，请重新下载"},
        {"staged outside the work folder",
         saved_with([this](ApplyPlan& p) { p.staged = install; }),
         "v2", "更新文件已不存在，请重新下载"},
        {"staged is the work folder itself",
         saved_with([this](ApplyPlan& p) { p.staged = workdir; }),
         "v2", "更新文件已不存在，请重新下载"},
        {"staged through a link out of the work folder",
         [this] {
             fs::remove_all(staged);
             fs::create_directory_symlink(install, staged);
         },
         "v2", "更新文件已不存在，请重新下载"},
        {"installation moved",
         saved_with([this](ApplyPlan& p) { p.target = programs / "Elsewhere"; }),
         "v2", "安装位置发生变化，请重新下载"},
        {"installation no longer one", [this] { fs::remove(install / updater::INSTALL_MARKER); }, "v2",
         "当前不是标准安装形态（安装目录中应有 orvel-launcher 和 .orvel-install）"},
        {"work folder outside updates",
         [this] {
             const fs::path outside = root.path() / "outside";
             write_install(outside / "stage" / "Orvel Launcher", "new");
             ApplyPlan p{"v2", install, outside / "stage" / "Orvel Launcher", outside, 1};
             save(p);
         },
         "v2", "更新路径异常，请重新下载"},
        {"work folder is updates itself",
         saved_with([this](ApplyPlan& p) { p.workdir = data_dir / "updates"; }),
         "v2", "更新路径异常，请重新下载"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(workdir);
        write_install(install, "old");
        write_install(staged, "new");
        save(plan());
        c.arrange();
        EXPECT_EQ(load_error(c.version), c.message);
    }
}

// A work folder whose path leads out of `updates` through a link is outside, however it is written.
TEST_F(Plan, TheWorkFolderIsComparedAfterResolvingLinks) {
    const fs::path outside = root.path() / "outside";
    write_install(outside / "stage" / "Orvel Launcher", "new");
    fs::remove_all(workdir);
    fs::create_directory_symlink(outside, data_dir / "updates" / "v2");
    save(ApplyPlan{"v2", install, data_dir / "updates" / "v2" / "stage" / "Orvel Launcher", data_dir / "updates" / "v2", 1});
    EXPECT_EQ(load_error(), "更新路径异常，请重新下载");
}

}  // namespace
}  // namespace orvel::testing
