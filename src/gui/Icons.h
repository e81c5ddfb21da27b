// The pictures of the toolbar and the program: the desktop's icon theme where it has a fitting
// icon, else pictures we draw ourselves with QPainter, so the tool ships no artwork files.
#pragma once

#include <QIcon>
#include <QImage>

enum class Picture {
    New,
    Open,
    Save,
    Program,
    Read,
    Write,
    Verify,
    Erase,
    Abort,
    Download,
    Execute,
    Test,
    App
};

// The drawn picture, size x size pixels.
QImage DrawPicture(Picture picture, int size);
// The theme's icon when it has one, else the drawn picture.
QIcon PictureIcon(Picture picture);
