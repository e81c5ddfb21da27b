// Writes the program's icon as a PNG file, drawn by the window's own picture code, for the
// desktop file: tarnwik-draw-icon OUT.png [SIZE].
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "Icons.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnwik-draw-icon OUT.png [SIZE]\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const int size = argc > 2 ? std::atoi(argv[2]) : 128;
    if (size < 16 || size > 1024 || !DrawPicture(Picture::App, size).save(argv[1], "PNG")) {
        std::fprintf(stderr, "tarnwik-draw-icon: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
