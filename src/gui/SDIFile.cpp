// The File commands of the main window (New, Open, Close, Save, Save As, Exit), opening a file
// dropped on the window, and closing the window.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FileCommands.h"
#include "SDIMain.h"

namespace {

constexpr std::size_t FIRST_BYTES = 512; // enough for the first line of an Intel HEX file

// The first bytes of a dropped file, without waiting on a FIFO or a device; false with the
// reason when it is no regular file or cannot be read.
bool ReadFirstBytes(const std::string& name, std::string& bytes, std::string& why) {
#if !defined(_WIN32)
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat about {};
    if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        ::close(fd);
        why = S_ISDIR(about.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    bytes.resize(FIRST_BYTES);
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        why = std::strerror(error);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(n));
    return true;
#else
    QFile file(QString::fromLocal8Bit(name.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString().toStdString();
        return false;
    }
    bytes = file.read(FIRST_BYTES).toStdString();
    return true;
#endif
}

// Why a dropped file is not opened: its name does not end in .hex, or its first line is not a
// record (the loader takes no other first line); empty when it may be opened.
std::string DropRefusal(const std::string& name) {
    const std::string shown =
        "\"" + QString::fromLocal8Bit(name.c_str()).section('/', -1).toStdString() + "\"";
    if (!QString::fromLocal8Bit(name.c_str()).endsWith(".hex", Qt::CaseInsensitive)) {
        return "Not opened: " + shown + " is not an Intel HEX file (.hex).";
    }
    std::string bytes;
    std::string why;
    if (!ReadFirstBytes(name, bytes, why)) {
        return "Not opened: " + shown + " cannot be read: " + why + ".";
    }
    if (bytes.empty()) {
        return "Not opened: " + shown + " is empty.";
    }
    if (bytes[0] != ':') {
        return "Not opened: " + shown + " is not an Intel HEX file: its first line is not a record.";
    }
    return {};
}

} // namespace

void TSDIAppForm::FileNewClick() {
    m_Programmer.NewBuffer();
}

void TSDIAppForm::FileOpenClick() {
    const QString chosen = m_Prompter->OpenFileName(this);
    if (chosen.isEmpty()) {
        return;
    }
    OpenNamedFile(chosen.toLocal8Bit().toStdString());
}

void TSDIAppForm::OpenNamedFile(const std::string& name) {
    if (!TakeFileName(*this, name, CAPTION_OPEN_ERROR)) {
        return;
    }
    m_Programmer.Load(name); // loaded at the next tick
}

void TSDIAppForm::FileCloseClick() {
    m_Programmer.CloseBuffer(); // the working copy deleted; the user's file is not touched
}

std::string TSDIAppForm::TakeSaveName(const QString& chosen) {
    const std::string name = chosen.toLocal8Bit().toStdString();
    if (!TakeFileName(*this, name, CAPTION_SAVE_ERROR)) {
        return {};
    }
    return name;
}

void TSDIAppForm::FileSaveClick() {
    std::string name = m_Programmer.FileName();
    if (name.empty()) {
        const QString chosen = m_Prompter->SaveFileName(this, QString());
        if (chosen.isEmpty()) {
            return;
        }
        name = TakeSaveName(chosen);
        if (name.empty()) {
            return;
        }
    }
    SaveBufferAs(name);
}

void TSDIAppForm::FileSaveAsClick() {
    const QString chosen =
        m_Prompter->SaveFileName(this, QString::fromLocal8Bit(m_Programmer.FileName().c_str()));
    if (chosen.isEmpty()) {
        return;
    }
    const std::string name = TakeSaveName(chosen);
    if (!name.empty()) {
        SaveBufferAs(name);
    }
}

void TSDIAppForm::SaveBufferAs(const std::string& name) {
    // The name is the buffer's from now on; a save writes a complete copy beside the
    // destination and only then renames it over it, so a save that fails leaves the user's
    // file as it was.
    std::string detail; // why, and where an image read from the board was kept instead
    const SaveOutcome outcome = m_Programmer.Save(name, detail);
    ReportSave(*this, outcome, detail);
}

// ---- Dropping a file -----------------------------------------------------------------------

std::string TSDIAppForm::DroppableFile(const QMimeData* mime) const {
    // The File commands are off while an operation runs, and so is this one.
    if (m_Programmer.Busy() || m_Programmer.CurrentOperation() != OP_NONE || mime == nullptr ||
        !mime->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) {
        return {};
    }
    // The path's bytes as the system names the file: a name that is not valid UTF-8 stays
    // percent-encoded in the URL and is decoded here byte for byte.
    return QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

void TSDIAppForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppableFile(event->mimeData()).empty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TSDIAppForm::dropEvent(QDropEvent* event) {
    const std::string name = DroppableFile(event->mimeData());
    if (name.empty()) {
        event->ignore();
        return;
    }
    // A file that is not Intel HEX is refused before anything is reset: the image loaded stays.
    const std::string refusal = DropRefusal(name);
    if (!refusal.empty()) {
        event->ignore();
        SetStatusText(refusal.c_str());
        return;
    }
    event->acceptProposedAction();
    OpenNamedFile(name);
}

// ---- Exit ----------------------------------------------------------------------------------

void TSDIAppForm::FileExitClick() {
    // The port stays open until closing is allowed: answering No to the Quit question lets a
    // running transfer go on without losing the bytes in transit.
    close();
}

bool TSDIAppForm::FormCloseQuery() {
    // Ended from outside, nobody is there to answer: the operation has been aborted.
    if (!m_Programmer.Busy() || m_EndedBySignal) {
        return true;
    }
    return AskQuitWhileBusy(*this);
}

void TSDIAppForm::FormClose() {
    MainTimer->stop();      // no tick may open the port again
    m_Programmer.Release(); // the port given back, the working copy deleted
}

void TSDIAppForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
