// Writes the Windows window's pictures as icon files, drawn by the same code as the Qt window's
// (src/gui/Icons.cpp), so that both front ends show the same pictures:
//   tarnwik-draw-windows-icons OUT_FOLDER
// One .ico a picture, each holding 16, 20, 24, 32, 40 and 48 pixel images (the toolbar at 100 %
// to 200 % of the system's scale), the program's icon also 64 and 128. The files are
// committed in src/win/res/; run this again after changing a picture.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Icons.h"

namespace {

struct Named {
    Picture picture;
    const char* file;
};

const Named PICTURES[] = {
    {Picture::New, "new.ico"},           {Picture::Open, "open.ico"},       {Picture::Save, "save.ico"},
    {Picture::Program, "program.ico"},   {Picture::Read, "read.ico"},       {Picture::Write, "write.ico"},
    {Picture::Verify, "verify.ico"},     {Picture::Erase, "erase.ico"},     {Picture::Abort, "abort.ico"},
    {Picture::Download, "download.ico"}, {Picture::Execute, "execute.ico"}, {Picture::Test, "test.ico"},
    {Picture::App, "tarnwik.ico"},
};

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

// One image of an icon file: a 32-bit bottom-up DIB (the header gives twice the height, for
// the colour rows and the mask rows) followed by its 1-bit mask, which every reader of icons
// takes, down to the oldest.
std::vector<std::uint8_t> IconImage(const QImage& drawn) {
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<unsigned>(size));
    Put32(out, static_cast<unsigned>(size * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // no compression
    const int maskStride = ((size + 31) / 32) * 4;
    Put32(out, static_cast<unsigned>(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i) {
        Put32(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            out.push_back(static_cast<std::uint8_t>(qBlue(pixel)));
            out.push_back(static_cast<std::uint8_t>(qGreen(pixel)));
            out.push_back(static_cast<std::uint8_t>(qRed(pixel)));
            out.push_back(static_cast<std::uint8_t>(qAlpha(pixel)));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool WriteIcon(Picture picture, const std::vector<int>& sizes, const std::string& path) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : sizes) {
        images.push_back(IconImage(DrawPicture(picture, size)));
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1); // an icon
    Put16(out, static_cast<unsigned>(sizes.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const unsigned side = sizes[i] >= 256 ? 0 : static_cast<unsigned>(sizes[i]); // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(side));
        out.push_back(static_cast<std::uint8_t>(side));
        out.push_back(0); // no palette
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<unsigned>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwik-draw-windows-icons OUT_FOLDER\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const std::vector<int> toolbar = {16, 20, 24, 32, 40, 48};
    const std::vector<int> program = {16, 20, 24, 32, 40, 48, 64, 128};
    for (const Named& named : PICTURES) {
        const std::string path = std::string(argv[1]) + "/" + named.file;
        if (!WriteIcon(named.picture, named.picture == Picture::App ? program : toolbar, path)) {
            std::fprintf(stderr, "tarnwik-draw-windows-icons: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
