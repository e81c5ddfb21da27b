// The program's start as main() makes it: Qt is given the program's name alone, so the tool's
// arguments that look like Qt's own switches (-reverse, -title, -style) stay the tool's; and the
// tool's arguments arrive byte for byte, so a file name that is not valid UTF-8 opens. And the
// built program itself, started offscreen with a file, with Qt's switches, with /? and with a
// bad baud rate: what it shows, as its start report prints it (TARNWIK_START_REPORT).
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "CommandLine.h"
#include "GuiTestSupport.h"
#include "Process.h"
#include "ProgramArguments.h"
#include "Programmer.h"

using namespace tarnwik_test;

class ProgramStartTest : public QObject {
    Q_OBJECT
public:
    explicit ProgramStartTest(ProgramArguments& arguments) : m_Arguments(arguments) {}

private Q_SLOTS:
    void init() { PointPortsNowhere(); }
    void qtTakesNoArgument();
    void toolTakesEveryArgument();
    void fileNameByteForByte();
    void builtProgramShows_data();
    void builtProgramShows();

private:
    ProgramArguments& m_Arguments;
};

void ProgramStartTest::qtTakesNoArgument() {
    QCOMPARE(QCoreApplication::arguments(), QStringList{"tarnwik"});
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight); // no -reverse
    // No -style: the style is the desktop's default, never the one named on the command line.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
        QVERIFY(QApplication::style()->name().compare("windows", Qt::CaseInsensitive) != 0);
    }
}

void ProgramStartTest::toolTakesEveryArgument() {
    const std::vector<std::string> expected{"-reverse", "-title", "Title.hex", "-style", "windows"};
    QCOMPARE(m_Arguments.Tool(), expected);
    ScriptedPrompter prompter;
    TSDIAppForm form(m_Arguments.Tool(), &prompter);
    const Controls ui(form);
    ui.MainTimer->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The switches are the tool's (and it ignores letters it does not know); the first other
    // argument is the file to load, whose name the title does not show.
    QCOMPARE(form.windowTitle(), QString("Veltrane On-board Programmer - Untitled"));
    QCOMPARE(QString::fromStdString(form.Door().FileName()), QString("Title.hex"));
    QCOMPARE(int(form.Door().CurrentOperation()), int(OP_OPEN_FILE));
    QVERIFY(prompter.asked.empty());
}

void ProgramStartTest::fileNameByteForByte() {
    TempFolder dir;
    const std::string path = dir.Path() + "/caf\xe9.hex";
    QVERIFY(WriteWholeFile(path, HexText(0, ImageBytes(0, 48))));
    char name[] = "tarnwik";
    std::string argument = path;
    char* process[] = {name, argument.data(), nullptr};
    ProgramArguments arguments(2, process);
    QCOMPARE(arguments.Tool(), std::vector<std::string>{path});
    ScriptedPrompter prompter;
    TSDIAppForm form(arguments.Tool(), &prompter);
    const Controls ui(form);
    ui.MainTimer->stop();
    QCOMPARE(form.Door().FileName(), path);
    for (int i = 0; i < 3; ++i) {
        form.OnMainTimer();
    }
    QCOMPARE(ui.StatusPanel0->text(), QString("Done."));
    QCOMPARE(ui.StatusPanel1->text(), QString("48 Bytes"));
    QCOMPARE(ui.DataGrid->model()->rowCount(), 3);
    QVERIFY(prompter.asked.empty());
}

// The built program as a user starts it, offscreen: what it shows (its boxes as they open, then
// its window once its start-up is done), printed by its start report, and its exit code.
void ProgramStartTest::builtProgramShows_data() {
    QTest::addColumn<QByteArrayList>("arguments"); // "@NAME": a 48-byte image NAME in the test's folder,
                                                   // "!NAME": a file of that name that is not there
    // What it shows, as its start report prints it: pieces of the report in this order, the first
    // at the start of a line, each of the others after no more than the rest of a line (where a
    // reason may first name the file).
    QTest::addColumn<QByteArrayList>("shown");
    const QByteArray window = "title: Veltrane On-board Programmer - Untitled\n"
                              "layout: left to right\n"
                              "status: Done.\n"
                              "size: 48 Bytes\n"
                              "port: Not Available\n"
                              "rows: 3\n"
                              "row 0: 0000000 03 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C ";
    QTest::newRow("a file") << QByteArrayList{"@Image.hex"} << QByteArrayList{window};
    QTest::newRow("Qt's switches are the tool's")
        << QByteArrayList{"-reverse", "-title", "@Title.hex", "-style", "windows"} << QByteArrayList{window};
    QTest::newRow("a name not valid UTF-8") << QByteArrayList{"@caf\xe9.hex"} << QByteArrayList{window};
    QTest::newRow("a file that is not there")
        << QByteArrayList{"!Missing.hex"}
        << QByteArrayList{"box \"Command Error\":\nCould not open file.\n",
                          "No such file or directory\n"
                          "title: Veltrane On-board Programmer - Untitled\n"
                          "layout: left to right\n"
                          "status: Could not open file.\n",
                          "No such file or directory\n"
                          "size: 0 Bytes\n"
                          "port: Not Available\n"
                          "rows: 1\n"
                          "row 0:\n"};
    QTest::newRow("/?") << QByteArrayList{"/?"}
                        << QByteArrayList{"box \"TARNWIK Command Line Options\":\n" +
                                          QByteArray::fromStdString(UsageText()) + "\nwindow: not shown\n"};
    QTest::newRow("a bad baud rate")
        << QByteArrayList{"/b0"}
        << QByteArrayList{
               "box \"TARNWICK Command Line Options\":\nInvalid baud rate received.\nwindow: not shown\n"};
}

void ProgramStartTest::builtProgramShows() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, shown);
    TempFolder dir;
    std::vector<std::string> command{TARNWIK_GUI_EXE};
    for (const QByteArray& argument : arguments) {
        std::string text = argument.toStdString();
        if (text[0] == '@' || text[0] == '!') {
            const std::string path = dir.File(text.substr(1));
            QVERIFY(text[0] == '!' || WriteWholeFile(path, HexText(0, ImageBytes(0, 48))));
            text = path;
        }
        command.push_back(text);
    }
    // The ports point nowhere (init), in the program as in this test.
    const std::string temporary = dir.File("tmp");
    QVERIFY(std::filesystem::create_directory(temporary));
    const CommandResult r = RunCommand(command,
                                       {{"QT_QPA_PLATFORM", "offscreen"},
                                        {"TARNWIK_START_REPORT", "1"},
                                        {"TMPDIR", temporary},
                                        {"XDG_RUNTIME_DIR", dir.Path()}},
                                       dir.Path(), 60000);
    QVERIFY2(!r.timedOut, r.out.c_str());
    QCOMPARE(r.exitCode, 0);
    const QByteArray out = QByteArray::fromStdString(r.out);
    // The first piece at the start of a line: the usage may also come first on the terminal.
    const qsizetype line = out.indexOf("\n" + shown.front());
    qsizetype at = out.startsWith(shown.front()) ? 0 : (line < 0 ? -1 : line + 1);
    for (qsizetype i = 0; i < shown.size() && at >= 0; ++i) {
        const qsizetype found = out.indexOf(shown[i], at);
        const bool restOfALine = found >= 0 && !out.mid(at, found - at).contains('\n');
        at = restOfALine ? found + shown[i].size() : -1;
    }
    QVERIFY2(at >= 0, out.constData());
    QVERIFY(FolderEntries(temporary).empty()); // its working copy went with it
}

int main(int argc, char** argv) {
    // The process as a user starts it: tarnwik -reverse -title Title.hex -style windows
    char name[] = "tarnwik";
    char reverse[] = "-reverse";
    char title[] = "-title";
    char file[] = "Title.hex";
    char style[] = "-style";
    char styleName[] = "windows";
    char* process[] = {name, reverse, title, file, style, styleName, nullptr};
    ProgramArguments arguments(6, process);
    QApplication application(arguments.QtArgc(), arguments.QtArgv());
    ProgramStartTest test(arguments);
    return QTest::qExec(&test, argc, argv);
}

#include "ProgramStartTest.moc"
