// embed_assets --page DIR --fallback DIR --config FILE --output FILE.cpp [--quality N]
// Embeds the built page (or, when DIR holds no index.html, the fallback page that says the
// interface was not built) and the shell configuration into one generated source. The output is
// rewritten only when its text changes, so an unchanged page costs no recompilation.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embed.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: embed_assets --page DIR --fallback DIR --config FILE --output FILE [--quality N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path page, fallback, config, output;
    int quality = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--page") page = argv[i + 1];
        else if (flag == "--fallback") fallback = argv[i + 1];
        else if (flag == "--config") config = argv[i + 1];
        else if (flag == "--output") output = argv[i + 1];
        else if (flag == "--quality") quality = std::stoi(argv[i + 1]);
        else return usage();
    }
    if (argc % 2 == 0 || page.empty() || fallback.empty() || config.empty() || output.empty()) return usage();

    std::ifstream config_in(config, std::ios::binary);
    std::ostringstream config_text;
    config_text << config_in.rdbuf();
    if (!config_in || nlohmann::json::parse(config_text.str(), nullptr, false).is_discarded()) {
        std::cerr << "embed_assets: " << config << " is not a readable JSON document\n";
        return 1;
    }

    std::error_code ec;
    fs::path source = page;
    if (!fs::is_regular_file(page / "index.html", ec)) {
        std::cerr << "embed_assets: " << page << " holds no index.html; embedding the not-built notice\n";
        source = fallback;
    }
    auto files = orvel::embed::read_folder(source);
    if (!files) {
        std::cerr << "embed_assets: " << files.error().message << "\n";
        return 1;
    }
    auto table = orvel::embed::build_table(std::move(*files), quality);
    if (!table) {
        std::cerr << "embed_assets: " << table.error().message << "\n";
        return 1;
    }
    // The bundle icons the configuration names, relative to its own folder: the window's icon is drawn
    // from them.
    std::vector<orvel::embed::InputFile> icon_files;
    const auto config_json = nlohmann::json::parse(config_text.str(), nullptr, false);
    if (auto icons = config_json.find("bundle_icons"); icons != config_json.end() && icons->is_array()) {
        for (const auto& name : *icons) {
            if (!name.is_string()) continue;
            const fs::path path = config.parent_path() / name.get<std::string>();
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (!in) {
                std::cerr << "embed_assets: cannot read the bundle icon " << path << "\n";
                return 1;
            }
            icon_files.push_back({name.get<std::string>(), bytes.str()});
        }
    }
    auto icons = orvel::embed::build_table(std::move(icon_files), quality);
    if (!icons) {
        std::cerr << "embed_assets: " << icons.error().message << "\n";
        return 1;
    }
    const std::string text = orvel::embed::render_source(*table, config_text.str(), *icons);

    std::ifstream old_in(output, std::ios::binary);
    std::ostringstream old_text;
    old_text << old_in.rdbuf();
    if (old_in && old_text.str() == text) return 0;
    const fs::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << "embed_assets: cannot write " << temp << "\n";
            return 1;
        }
    }
    fs::rename(temp, output, ec);
    if (ec) {
        std::cerr << "embed_assets: cannot write " << output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
