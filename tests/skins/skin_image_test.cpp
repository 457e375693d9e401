// The skin texture and file checks, the preview picture text and standard base64.
#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/base64.hpp"
#include "platform/files.hpp"
#include "platform/png.hpp"
#include "skins/skin_image.hpp"
#include "support/png_fixture.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fs = std::filesystem;

namespace {

std::string damaged(std::string png, std::size_t at) {
    png[at] = static_cast<char>(png[at] ^ 0x5a);
    return png;
}

}  // namespace

TEST(SkinPng, FilesAreCheckedBeforeAndWhileDecoding) {
    vt::TempDir dir;
    const std::string wide = vt::make_png(64, 64);
    std::string padded = wide;
    padded.resize(skins::kSkinMaxBytes + 1, '\0');
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;  // empty: accepted
        std::uint32_t height = 0;
    };
    const Case cases[] = {
        {"64x64", wide, "", 64},
        {"64x32", vt::make_png(64, 32), "", 32},
        {"64x64 interlaced", vt::make_png(64, 64, true), "", 64},
        {"32x64", vt::make_png(32, 64), "지원하지 않는 스킨 크기입니다."},
        {"128x128", vt::make_png(128, 128), "지원하지 않는 스킨 크기입니다."},
        {"64x48", vt::make_png(64, 48), "지원하지 않는 스킨 크기입니다."},
        {"131073 bytes", padded, "올바른 스킨 PNG가 아닙니다."},
        {"not a png", std::string(200, 'x'), "올바른 스킨 PNG가 아닙니다."},
        {"32 bytes", wide.substr(0, 32), "올바른 스킨 PNG가 아닙니다."},
        // The IHDR checksum is bytes 29 to 32: the header itself cannot be read.
        {"damaged header", damaged(wide, 30), "스킨 PNG를 읽을 수 없습니다."},
        {"damaged image data", damaged(wide, vt::idat_offset(wide) + 20), "손상된 스킨 PNG입니다."},
        {"cut image data", wide.substr(0, vt::idat_offset(wide) + 40), "손상된 스킨 PNG입니다."},
        // A chunk declaring more bytes than the file holds, before and after the image data.
        {"chunk past the end before the image", vt::read_fixture("png/text-before-image.png"), "스킨 PNG를 읽을 수 없습니다."},
        {"chunk past the end after the image", vt::read_fixture("png/text-after-image.png"), "손상된 스킨 PNG입니다."},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "skin.png";
        ASSERT_TRUE(platform::write_whole_file(file, c.bytes));
        auto checked = skins::check_skin_png(file);
        if (c.error.empty()) {
            ASSERT_TRUE(checked) << c.name << ": " << checked.error().message;
            EXPECT_EQ(checked->bytes, c.bytes) << c.name;
            EXPECT_EQ(checked->skin.height, c.height) << c.name;
            EXPECT_EQ(checked->skin.data_url, "data:image/png;base64," + platform::base64_encode(c.bytes)) << c.name;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().message, c.error) << c.name;
        }
    }
    EXPECT_FALSE(skins::check_skin_png(dir / "missing.png"));
}

TEST(SkinPng, APickedPipeIsRefusedWithoutWaitingForAWriter) {
    vt::TempDir dir;
    const fs::path pipe = dir / "skin.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string skin = vt::make_png(64, 64);
    // A reader that waits for a writer gets one, which hands over a sound skin and leaves.
    std::atomic<bool> checked_yet{false};
    std::thread writer([&] {
        // The check may close its end before the write: that write fails with EPIPE, and the
        // signal it raises is held on this thread instead of ending the test.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        while (!checked_yet.load()) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::yield();  // no reader has it open yet
                continue;
            }
            const ssize_t written = ::write(fd, skin.data(), skin.size());
            if (written < 0) EXPECT_EQ(errno, EPIPE);
            else EXPECT_EQ(written, static_cast<ssize_t>(skin.size()));
            ::close(fd);
            return;
        }
    });
    auto checked = skins::check_skin_png(pipe);
    checked_yet = true;
    writer.join();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "올바른 스킨 PNG가 아닙니다.");

    // The user picked the path: a link to a skin file is followed.
    ASSERT_TRUE(platform::write_whole_file(dir / "real.png", skin));
    fs::create_symlink(dir / "real.png", dir / "link.png");
    EXPECT_TRUE(skins::check_skin_png(dir / "link.png"));
}

TEST(SkinPng, TextureCheckLooksOnlyAtLengthAndHeader) {
    std::string header = vt::make_png(64, 64).substr(0, 33);
    EXPECT_EQ(skins::check_skin_texture(header)->height, 64u);
    header.resize(skins::kSkinMaxBytes, '\0');
    EXPECT_TRUE(skins::check_skin_texture(header));
    header.push_back('\0');
    EXPECT_EQ(skins::check_skin_texture(header).error().message, "올바른 스킨 PNG가 아닙니다.");
    EXPECT_FALSE(platform::png_header("\x89PNG\r\n\x1a\n\0\0\0\rIHDX\0\0\0@\0\0\0@"));
}

TEST(SkinPng, DecoderLimitsRefuseLargerPictures) {
    const platform::PngLimits limits{.max_width = 64, .max_height = 64, .max_chunk_bytes = 1 << 16};
    EXPECT_EQ(platform::check_png(vt::make_png(64, 64), limits), platform::PngVerdict::ok);
    EXPECT_EQ(platform::check_png(vt::make_png(65, 64), limits), platform::PngVerdict::unreadable_header);
    EXPECT_EQ(platform::check_png("", limits), platform::PngVerdict::unreadable_header);
}

TEST(SkinPreview, PictureTextChecks) {
    const std::string prefix = "data:image/png;base64,";
    const std::string png = vt::make_png(300, 200);
    const std::string tiny = vt::make_png(64, 64).substr(0, 32);
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"png", prefix + platform::base64_encode(png), ""},
        {"33 bytes", prefix + platform::base64_encode(png.substr(0, 33)), ""},
        {"jpeg", "data:image/jpeg;base64," + platform::base64_encode(png), "PNG 미리보기가 아닙니다."},
        {"upper case", "DATA:image/png;base64," + platform::base64_encode(png), "PNG 미리보기가 아닙니다."},
        // Exactly 2 MiB passes the size check and fails later; one more byte fails it.
        {"2 MiB", prefix + std::string(skins::kPreviewMaxBytes, 'A'), "올바른 PNG 미리보기가 아닙니다."},
        {"2 MiB + 1", prefix + std::string(skins::kPreviewMaxBytes + 1, 'A'), "미리보기 PNG가 너무 큽니다."},
        {"32 bytes", prefix + platform::base64_encode(tiny), "올바른 PNG 미리보기가 아닙니다."},
        {"no padding", prefix + platform::base64_encode(png.substr(0, 40)).substr(0, 54), "base64"},
    };
    for (const auto& c : cases) {
        auto bytes = skins::check_preview_png(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message;
            EXPECT_EQ(*bytes, c.name == "png" ? png : png.substr(0, 33));
        } else {
            ASSERT_FALSE(bytes) << c.name;
            EXPECT_NE(bytes.error().message.find(c.error), std::string::npos) << c.name << ": " << bytes.error().message;
        }
    }
}

TEST(Base64, StandardAlphabetWithPaddingRequired) {
    for (std::string bytes : {"", "f", "fo", "foo", "foob", "\xff\xfe\x00\x7f"}) {
        const std::string text = platform::base64_encode(bytes);
        EXPECT_EQ(platform::base64_decode(text), Result<std::string>(bytes)) << text;
    }
    EXPECT_EQ(platform::base64_encode("\xfb\xff"), "+/8=");
    for (const char* bad : {"Zg", "Zg=", "Zh==", "Z===", "Zm9v=Zm9", "-_8=", "Zm9v\n"})
        EXPECT_FALSE(platform::base64_decode(bad)) << bad;
}
