// The lens's path decision as a table of what the system answers, and the check of the capture
// path's first pictures against the lens's real frame.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compose.hpp"
#include "core/geometry.hpp"
#include "core/lens_path_choice.hpp"
#include "core/png.hpp"

namespace vz::core {
namespace {

using Step = LensPathStep;
constexpr std::optional<bool> kUnasked = std::nullopt;

struct Row {
    SystemVersion version;
    std::optional<bool> composition, leftOut, checkPassed;
    Step next;
};

std::string Describe(const Row& r) {
    auto answer = [](std::optional<bool> a) { return a ? (*a ? "yes" : "no") : "-"; };
    return std::to_string(r.version.major) + "." + std::to_string(r.version.minor) + "." +
           std::to_string(r.version.build) + " composition " + answer(r.composition) + ", left out " +
           answer(r.leftOut) + ", check " + answer(r.checkPassed);
}

TEST(LensPathChoice, EachAnswerLeadsToTheNextQuestionOrToThePath) {
    const SystemVersion xp{5, 1, 2600}, vista{6, 0, 6002}, seven{6, 1, 7601}, eight{6, 2, 9200},
        ten1909{10, 0, 18363}, ten2004{10, 0, 19041}, eleven{10, 0, 22631};
    const Row rows[] = {
        // Before Vista: no composition, nothing asked.
        {xp, kUnasked, kUnasked, kUnasked, Step::Capture},
        {{5, 2, 3790}, kUnasked, kUnasked, kUnasked, Step::Capture},
        // Vista and 7: composition as the library answers; composed, no way to leave the lens out.
        {vista, kUnasked, kUnasked, kUnasked, Step::AskComposition},
        {seven, kUnasked, kUnasked, kUnasked, Step::AskComposition},
        {seven, false, kUnasked, kUnasked, Step::Capture},
        {seven, true, kUnasked, kUnasked, Step::Thumbnail},
        // Windows 8 on: composed whatever the library answers.
        {eight, kUnasked, kUnasked, kUnasked, Step::Thumbnail},
        {eight, false, kUnasked, kUnasked, Step::Thumbnail},
        {ten1909, false, kUnasked, kUnasked, Step::Thumbnail},
        // Windows 10 version 2004 on: the lens is left out of captures, then its pictures checked.
        {ten2004, kUnasked, kUnasked, kUnasked, Step::LeaveOut},
        {ten2004, false, kUnasked, kUnasked, Step::LeaveOut},
        {ten2004, kUnasked, false, kUnasked, Step::Thumbnail},
        {ten2004, kUnasked, true, kUnasked, Step::Check},
        {ten2004, kUnasked, true, false, Step::Thumbnail},
        {ten2004, kUnasked, true, true, Step::Capture},
        {eleven, kUnasked, true, true, Step::Capture},
        {eleven, kUnasked, false, kUnasked, Step::Thumbnail},
        {eleven, kUnasked, true, false, Step::Thumbnail},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NextLensPathStep({r.version, r.composition, r.leftOut, r.checkPassed}), r.next) << Describe(r);
}

// ---- the check, on the lens's own picture

std::vector<std::uint8_t> ReadFrameFile() {
    const std::string path = std::string(VZ_RESOURCES_DIR) + "/magn.png";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Picture(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, fill) {}
    PixelView32 view() { return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4}; }
};

// A lens of `size` on the capture path as it pushes its picture, over a capture of one grey.
Picture LensPicture(Size size, Rect& content) {
    Image frame = DecodePng(ReadFrameFile());
    PixelView32 frameView{frame.pixels.data(), frame.width, frame.height, static_cast<std::ptrdiff_t>(frame.width) * 4};
    ZeroTransparentPixels(frameView);
    content = GetContentRect(size);
    Picture lens(size.width, size.height), layer(size.width, size.height);
    std::vector<std::uint8_t> capture(static_cast<std::size_t>(content.width()) * content.height() * 3, 128);
    const PixelView24 captureView{capture.data(), content.width(), content.height(),
                                  static_cast<std::ptrdiff_t>(content.width()) * 3};
    ComposeLens(frameView, lens.view(), layer.view(), &captureView, content);
    return lens;
}

TEST(LensPathChoice, TheCheckRejectsACaptureThatHoldsTheLensAndAcceptsOneThatDoesNot) {
    for (const Size size : {Size{150, 150}, Size{250, 250}, Size{800, 300}}) {
        Rect content;
        Picture own = LensPicture(size, content);
        const std::string at = std::to_string(size.width) + " x " + std::to_string(size.height);

        // The screen shows the lens as drawn, or rounded to 16 bits a pixel.
        Picture shown = own;
        EXPECT_TRUE(HoldsOwnPixels(shown.view(), own.view(), content)) << at;
        for (std::size_t i = 0; i < shown.pixels.size(); i += 4) {
            shown.pixels[i] &= 0xF8;
            shown.pixels[i + 1] &= 0xFC;
            shown.pixels[i + 2] &= 0xF8;
        }
        EXPECT_TRUE(HoldsOwnPixels(shown.view(), own.view(), content)) << at << ", 16-bit display";

        // What lies beneath, with the lens left out: a pattern, or any one flat colour.
        Picture beneath(size.width, size.height);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                std::uint8_t* p = beneath.view().at(x, y);
                p[0] = static_cast<std::uint8_t>(x * 7);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = static_cast<std::uint8_t>((x + y) * 3);
            }
        EXPECT_FALSE(HoldsOwnPixels(beneath.view(), own.view(), content)) << at;
        for (int grey = 0; grey < 256; grey += 4) {
            Picture flat(size.width, size.height, static_cast<std::uint8_t>(grey));
            EXPECT_FALSE(HoldsOwnPixels(flat.view(), own.view(), content)) << at << ", flat grey " << grey;
        }

        // Only the frame counts: the glass the lens enlarges into may show anything.
        Picture glassOnly = beneath;
        for (int y = content.top; y < content.bottom; ++y)
            for (int x = content.left; x < content.right; ++x)
                std::memcpy(glassOnly.view().at(x, y), own.view().at(x, y), 4);
        EXPECT_FALSE(HoldsOwnPixels(glassOnly.view(), own.view(), content)) << at;
    }
    // A capture of another size holds nothing of the lens.
    Rect content;
    Picture own = LensPicture({250, 250}, content);
    Picture other(200, 250);
    EXPECT_FALSE(HoldsOwnPixels(other.view(), own.view(), content));
}

} // namespace
} // namespace vz::core
