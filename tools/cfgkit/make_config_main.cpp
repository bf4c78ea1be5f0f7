// make_config CARD [SCHEME] [--edit] [--portrait] [--traffic] [--vks] [--set NAME=VALUE]...: writes
// the sample configuration of an 800 x 480 unit (480 x 800 with --portrait; the traffic service on,
// asking the kit's host, with --traffic) into CARD/NaviResFile/NaviConfig.dll, with each --set
// changing one numeric entry (for example --set UnitType=182002), and, with SCHEME, the scheme
// text beside the card's scheme library stand-in. --vks switches the one-key service on with a
// request-token key drawn at random for this card, which goes to CARD.web/vks.key for the
// services' server and nowhere else. --edit starts from the card's own
// configuration instead, so that what an earlier step switched on stays.
#include "tools/cfgkit/cfgkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* card = nullptr;
    const char* scheme = nullptr;
    bool portrait = false;
    bool traffic = false;
    bool edit = false;
    bool vks = false;
    std::vector<std::pair<std::string, int32_t>> sets;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--portrait") == 0) {
            portrait = true;
        } else if (std::strcmp(argv[i], "--traffic") == 0) {
            traffic = true;
        } else if (std::strcmp(argv[i], "--vks") == 0) {
            vks = true;
        } else if (std::strcmp(argv[i], "--edit") == 0) {
            edit = true;
        } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            std::string item = argv[++i];
            size_t eq = item.find('=');
            char* end = nullptr;
            long value = eq == std::string::npos ? 0 : std::strtol(item.c_str() + eq + 1, &end, 10);
            if (eq == std::string::npos || eq == 0 || end == nullptr || *end != 0) {
                std::fprintf(stderr, "%s: bad --set '%s' (want NAME=NUMBER)\n", argv[0],
                             item.c_str());
                return 2;
            }
            sets.emplace_back(item.substr(0, eq), int32_t(value));
        } else if (argv[i][0] == '-') {
            // An option we do not know must not become a card folder named after it.
            std::fprintf(stderr,
                         "usage: %s CARD [SCHEME] [--edit] [--portrait] [--traffic] [--vks] [--set "
                         "NAME=VALUE]...\n",
                         argv[0]);
            return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
        } else if (!card) {
            card = argv[i];
        } else if (!scheme) {
            scheme = argv[i];
        }
    }
    if (!card) {
        std::fprintf(stderr,
                     "usage: %s CARD [SCHEME] [--edit] [--portrait] [--traffic] [--vks] [--set "
                     "NAME=VALUE]...\n",
                     argv[0]);
        return 2;
    }
    const std::string path = std::string(card) + "/NaviResFile/NaviConfig.dll";
    auto w = std::make_unique<ConfigWriter>();
    int r = CFGKIT_OK;
    if (edit) {
        r = ConfigReadFile(w.get(), path.c_str());
        if (r != CFGKIT_OK) std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
    } else {
        r = WriteSampleCardConfig(card, portrait, traffic);
        ConfigWriterSample800x480(w.get());
    }
    if (r == CFGKIT_OK && (edit || !sets.empty() || vks)) {
        if (portrait) {
            ConfigSetNumber(w.get(), "ScreenWidth", 480);
            ConfigSetNumber(w.get(), "ScreenHeight", 800);
        }
        if (traffic) ConfigSetKitTraffic(w.get());
        if (vks) {
            char text[14];
            int32_t fill = 0;
            DrawKitVksKey(text, &fill);
            r = ConfigSetKitVks(w.get(), text, fill);
            std::string web = card;
            while (web.size() > 1 && web.back() == '/')
                web.pop_back();
            web += ".web";
            mkdir(web.c_str(), 0755);
            FILE* key = r == CFGKIT_OK ? std::fopen((web + "/vks.key").c_str(), "wb") : nullptr;
            if (key == nullptr || std::fprintf(key, "%s\n%d\n", text, int(fill)) < 0 ||
                std::fclose(key) != 0) {
                std::fprintf(stderr, "%s: cannot write the service's key beside the card\n",
                             argv[0]);
                return 1;
            }
        }
        for (const auto& [name, value] : sets) {
            if (ConfigSetNumber(w.get(), name.c_str(), value) != CFGKIT_OK) {
                std::fprintf(stderr, "%s: no entry '%s'\n", argv[0], name.c_str());
                return 2;
            }
        }
        r = ConfigWriteFile(w.get(), path.c_str());
    }
    if (r == CFGKIT_OK && scheme) r = WriteSchemeTextFile(card, scheme);
    if (r != CFGKIT_OK) {
        std::fprintf(stderr, "%s: cannot write the configuration (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}
