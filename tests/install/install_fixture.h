#pragma once
// What an installation touches: what its downloads touch (DownloadFixture), and the Java the loaders'
// installers run under, found as the launcher finds it on this machine below the test's home.
#include "download/download_fixture.h"
#include "install/game_installation.h"
#include "launch/java_discovery.h"
#include "platform/app_folders.h"

namespace orvel::testing {

class InstallFixture : public DownloadFixture {
protected:
    install::InstallerJava java = launch::system_java_places(home.over(app_folders::process_env()));
};

}  // namespace orvel::testing
