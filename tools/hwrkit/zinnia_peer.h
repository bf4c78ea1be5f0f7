// The peer recogniser, zinnia (Debian libzinnia-dev) with the Tegaki simplified Chinese model
// (tegaki-zinnia-simplified-chinese), on the same pen points as ours: each writing's box scaled
// into a square of 1,000, the canvas the Tegaki models were trained on. Built only where the
// library is installed (NAVI_WITH_ZINNIA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kZinniaModelPath = "/usr/share/tegaki/models/zinnia/handwriting-zh_CN.model";

struct ZinniaPeer;
// Null when the model cannot be opened.
ZinniaPeer* OpenZinniaPeer(const std::string& modelPath = kZinniaModelPath);
void CloseZinniaPeer(ZinniaPeer* peer);
// The peer's first `n` characters for a point list in the panel's form ((-1, -1) after each
// stroke, (-2, -2) at the end), best first, as UTF-8.
std::vector<std::string> ZinniaClassify(ZinniaPeer* peer, const std::vector<int16_t>& pen,
                                        int32_t n);
