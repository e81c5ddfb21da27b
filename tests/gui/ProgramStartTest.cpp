// The program's start as main() makes it: Qt is given the program's name alone, so the tool's
// arguments that look like Qt's own switches (-reverse, -title, -style) stay the tool's; and the
// tool's arguments arrive byte for byte, so a file name that is not valid UTF-8 opens.
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "GuiTestSupport.h"
#include "ProgramArguments.h"
#include "Scheduler.h"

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
    form.MainTimer->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The switches are the tool's (and it ignores letters it does not know); the first other
    // argument is the file to load, whose name the title does not show.
    QCOMPARE(form.windowTitle(), QString("Veltrane On-board Programmer - Untitled"));
    QCOMPARE(QString::fromStdString(form.State().fileName), QString("Title.hex"));
    QCOMPARE(int(form.State().currentOperation), int(OP_OPEN_FILE));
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
    form.MainTimer->stop();
    QCOMPARE(form.State().fileName, path);
    for (int i = 0; i < 3; ++i) {
        form.OnMainTimer();
    }
    QCOMPARE(form.StatusPanel0->text(), QString("Done."));
    QCOMPARE(form.StatusPanel1->text(), QString("48 Bytes"));
    QCOMPARE(form.DataGrid->model()->rowCount(), 3);
    QVERIFY(prompter.asked.empty());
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
