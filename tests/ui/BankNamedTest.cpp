// Named banks through the window: the name dialog, saving, the browser's
// list, loading and deleting, letter case, failed saves, and names or paths
// that would reach outside the bank folder.

#include "ControlsTestSupport.h"

#include "ui/NameDialog.h"
#include "ui/RecNodeFile.h"
#include "ui/VelmoraSoundView.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// The path ends in a slash, so callers append a file name directly, as in banks(r) + "keep.vl2".
QString banks(WindowRig& r)
{
    return r.dataPath() + "/userbanks/";
}

// Asks the view for its model on each call, because UpdateDirectory puts a new model in place and
// a kept pointer would dangle. The "<no model>" entry keeps a missing model from passing as an
// empty folder where a test expects no banks.
QStringList listed(WindowRig& r)
{
    auto* view = r.dialog<VelmoraSoundView>()->findChild<QListView*>("listView");
    auto* model = qobject_cast<QStringListModel*>(view->model());
    return model ? model->stringList() : QStringList{"<no model>"};
}

QListView& bankList(WindowRig& r)
{
    return *r.dialog<VelmoraSoundView>()->findChild<QListView*>("listView");
}

// Types `name` into the name dialog opened by "Save Bank" and presses Ok.
void saveThroughTheDialog(WindowRig& r, const QString& name)
{
    // Save Bank has to be pressed first: it shows the dialog and puts "My sounds" in the field,
    // which the text set below then replaces.
    press(r, "saveButton");
    NameDialog* d = r.dialog<NameDialog>();
    auto* edit = d->findChild<QLineEdit*>("lineEdit");
    edit->selectAll();
    edit->setText(name);
    QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// One marked node with fixed green 60 and blue 90, so node and red alone tell two records apart.
// The node must be 0 to 17, the entries a record has.
RecNodeData marksWith(int node, int red)
{
    RecNodeData d;
    d.entries[size_t(node)] = RecNodeSlot{true, red, 60, 90};
    return d;
}

// A window in recorder mode with one recorded sample and one mark.
void recordSomething(WindowRig& r, double hz, int node)
{
    // Recorder mode comes first because entering it loads the user bank, which would replace a
    // sample added earlier.
    press(r, "recorderButton");
    addSample(r, hz);
    // Red follows the node, so node 4 leaves marksWith(4, 104), the value the tests later expect
    // in files and on the hand view.
    r.hand().setRecNodes(marksWith(node, 100 + node));
}

} // namespace

// Checks both forms as built, before a button opens them. The object names matter as much as the
// looks, since the helpers above find their widgets by name.
TEST(BankNamed, TheTwoForms)
{
    WindowRig r({true, false});
    NameDialog* n = r.dialog<NameDialog>();
    EXPECT_EQ(n->objectName(), "NameDialog");
    EXPECT_EQ(n->windowTitle(), "Enter name");
    EXPECT_EQ(n->size(), QSize(421, 152));
    EXPECT_TRUE(n->isModal());
    ASSERT_TRUE(n->findChild<QVBoxLayout*>("verticalLayout"));
    ASSERT_TRUE(n->findChild<QHBoxLayout*>("horizontalLayout"));
    ASSERT_TRUE(n->findChild<QVBoxLayout*>("verticalLayout_2"));
    auto* edit = n->findChild<QLineEdit*>("lineEdit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->minimumHeight(), 50);
    EXPECT_EQ(edit->font().pointSize(), 16);
    auto* box = n->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->orientation(), Qt::Vertical);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(box->centerButtons());
    EXPECT_EQ(box->font().pointSize(), 15);
    // The label gets its "Enter bank name" text only when Save Bank opens the dialog.
    EXPECT_TRUE(n->findChild<QLabel*>("targetLabel")->text().isEmpty());

    VelmoraSoundView* v = r.dialog<VelmoraSoundView>();
    EXPECT_EQ(v->objectName(), "VelmoraSoundView");
    EXPECT_EQ(v->windowTitle(), "Sounds");
    EXPECT_TRUE(v->isModal());
    // Size, minimum and maximum are equal, so the browser cannot be resized.
    EXPECT_EQ(v->size(), QSize(400, 622));
    EXPECT_EQ(v->minimumSize(), QSize(400, 622));
    EXPECT_EQ(v->maximumSize(), QSize(400, 622));
    auto* label = v->findChild<QLabel*>("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Banks");
    EXPECT_EQ(label->font().pointSize(), 17);
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(v->findChild<QPushButton*>("DeleteButton")->text(), "Delete Bank");
    EXPECT_EQ(v->findChild<QPushButton*>("closeButton")->text(), "Close");
    EXPECT_EQ(bankList(r).editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(bankList(r).alternatingRowColors());
    EXPECT_TRUE(QFileInfo(banks(r)).isDir()) << "the bank folder is made at start";
}

// Takes one bank through its whole life. The stages depend on each other: each works on the files,
// list and sampler contents the stage before left behind.
TEST(BankNamed, SaveLoadReplaceAndDelete)
{
    WindowRig r;
    recordSomething(r, 330.0, 4);
    press(r, "saveButton");
    NameDialog* d = r.dialog<NameDialog>();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLineEdit*>("lineEdit")->text(), "My sounds");
    EXPECT_EQ(d->findChild<QLabel*>("targetLabel")->text(), "Enter bank name");
    ASSERT_TRUE(windowtest::showAndExpose(*d));
    uitest::saveScreenshot(*d, "name-dialog");

    // The dialog is hidden when the name arrives.
    bool hiddenAtSend = false;
    // Serves as the connection's context and is declared after the flag, so it is destroyed first
    // and the lambda can never run on a flag that is gone.
    QObject probe;
    QObject::connect(d, &NameDialog::Send, &probe, [&](int target, QString name) {
        // Runs during the click on Ok. The flag starts false, so the check after the click fails
        // both when the dialog is still visible and when Send never comes.
        hiddenAtSend = !d->isVisible();
        EXPECT_EQ(target, 0);
        EXPECT_EQ(name, "Bass.lines");
    });
    uitest::clearLog();
    d->findChild<QLineEdit*>("lineEdit")->setText("Bass.lines");
    QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(hiddenAtSend);
    EXPECT_TRUE(uitest::hasLine("rec data written ok"));
    EXPECT_TRUE(uitest::hasLine("User bank saved"));
    // The extension is added to the whole name. Treating ".lines" as an extension to replace would
    // give Bass.vl2 instead.
    const QByteArray bank = readFile(banks(r) + "Bass.lines.vl2");
    EXPECT_GT(bank.size(), 1000);
    // The encoded vector is a temporary, but QByteArray copies its 288 bytes, 18 entries of 16,
    // before it is destroyed.
    EXPECT_EQ(readFile(banks(r) + "Bass.lines.colors"), QByteArray(reinterpret_cast<const char*>(
                                                           recnodefile::encode(marksWith(4, 104)).data()), 288));
    // The browser has not been opened yet, and its list already has the new bank.
    EXPECT_EQ(listed(r), QStringList{"Bass.lines"});
    // "My sounds" is proposed again.
    press(r, "saveButton");
    EXPECT_EQ(d->findChild<QLineEdit*>("lineEdit")->text(), "My sounds");
    d->reject();

    // Change the sampler and the marks, then load the bank from the browser.
    addSample(r, 550.0);
    r.hand().setRecNodes(marksWith(7, 20));
    press(r, "loadButton");
    VelmoraSoundView* v = r.dialog<VelmoraSoundView>();
    ASSERT_TRUE(windowtest::showAndExpose(*v));
    uitest::saveScreenshot(*v, "bank-browser");
    uitest::clearLog();
    clickRow(bankList(r), 0);
    EXPECT_TRUE(uitest::hasLine("file name: Bass.lines"));
    EXPECT_TRUE(uitest::hasLine("rec read ok"));
    EXPECT_TRUE(v->isVisible()) << "the browser stays open";
    // The core's name keeps the extension, while the list and the log show the bank without it.
    EXPECT_EQ(r.core().getCurrentSoundName(), "Bass.lines.vl2");
    EXPECT_EQ(r.core().getAudioEngine()->getSampleAmount(), 1);
    EXPECT_EQ(r.hand().getRecNodes(), marksWith(4, 104));

    // Saving under the same name replaces both files.
    addSample(r, 660.0);
    r.hand().setRecNodes(marksWith(9, 50));
    r.window->SaveCustomBank("Bass.lines");
    EXPECT_GT(readFile(banks(r) + "Bass.lines.vl2").size(), bank.size());
    // Byte 144 is the sample flag of entry 9. The replaced file marked only entry 4 and had 0
    // there.
    EXPECT_EQ(readFile(banks(r) + "Bass.lines.colors").at(16 * 9), 1);
    EXPECT_EQ(listed(r), QStringList{"Bass.lines"});

    // Delete: both files go and nothing stays selected, so a second press
    // only lists the folder again.
    clickRow(bankList(r), 0);
    QSignalSpy deletes(v, &VelmoraSoundView::DeleteBank);
    uitest::clearLog();
    QTest::mouseClick(v->findChild<QPushButton*>("DeleteButton"), Qt::LeftButton);
    EXPECT_EQ(deletes.size(), 1);
    // One line for the .vl2 file and one for the .colors file.
    EXPECT_EQ(uitest::countLines("File removed successfully"), 2);
    EXPECT_FALSE(QFileInfo::exists(banks(r) + "Bass.lines.vl2"));
    EXPECT_FALSE(QFileInfo::exists(banks(r) + "Bass.lines.colors"));
    EXPECT_TRUE(listed(r).isEmpty());
    QTest::mouseClick(v->findChild<QPushButton*>("DeleteButton"), Qt::LeftButton);
    EXPECT_EQ(deletes.size(), 1);
    QTest::mouseClick(v->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(v->isVisible());
}

TEST(BankNamed, BrowserListAndItsModels)
{
    WindowRig r({true, false});
    const QString b = banks(r);
    // Listed by name ignoring case, both letter cases of the extension,
    // hidden files too; other files and folders are not.
    for (const char* f : {"beta.vl2", "Alpha.VL2", ".x.vl2", "gamma.colors", "notes.txt"})
        ASSERT_TRUE(writeFile(b + f, "x"));
    ASSERT_TRUE(QDir().mkpath(b + "folder"));
    press(r, "loadButton");
    EXPECT_EQ(listed(r), (QStringList{".x", "Alpha", "beta"}));
    r.dialog<VelmoraSoundView>()->hide();

    // Every refresh replaces its model and deletes the old one.
    VelmoraSoundView* v = r.dialog<VelmoraSoundView>();
    for (int i = 0; i < 100; ++i)
        v->UpdateDirectory();
    // No event loop runs between the refreshes, so a model left to deleteLater would still be
    // counted here.
    EXPECT_EQ(v->findChildren<QStringListModel*>().size(), 1);
}

TEST(BankNamed, LoadingKeepsMarksWithoutColoursAndTakesEitherLetterCase)
{
    WindowRig r({true, false});
    recordSomething(r, 330.0, 5);
    r.window->SaveCustomBank("Loud");
    // Only the bank file is renamed. Its colour file keeps the lower-case extension, and the two
    // must still be found as a pair.
    ASSERT_TRUE(QFile::rename(banks(r) + "Loud.vl2", banks(r) + "Loud.VL2"));
    r.window->SaveCustomBank("plain");
    ASSERT_TRUE(QFile::remove(banks(r) + "plain.colors"));

    // The instrument loads; without its colour file the marks stay.
    addSample(r, 440.0);
    r.hand().setRecNodes(marksWith(2, 7));
    uitest::clearLog();
    // The path is given without an extension; loading finds the file that goes with it.
    r.window->LoadCustomBank(banks(r) + "plain");
    EXPECT_EQ(r.core().getCurrentSoundName(), "plain.vl2");
    EXPECT_EQ(r.core().getAudioEngine()->getSampleAmount(), 1);
    EXPECT_TRUE(uitest::hasLine("rec data read failed"));
    EXPECT_EQ(r.hand().getRecNodes(), marksWith(2, 7));

    // An upper-case extension loads and deletes like a lower-case one.
    press(r, "loadButton");
    EXPECT_EQ(listed(r), (QStringList{"Loud", "plain"}));
    // Row 0 is "Loud", sorted before "plain".
    clickRow(bankList(r), 0);
    EXPECT_EQ(r.core().getCurrentSoundName(), "Loud.VL2");
    EXPECT_EQ(r.hand().getRecNodes(), marksWith(5, 105));
    QTest::mouseClick(r.dialog<VelmoraSoundView>()->findChild<QPushButton*>("DeleteButton"), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(banks(r) + "Loud.VL2"));
    EXPECT_FALSE(QFileInfo::exists(banks(r) + "Loud.colors"));
    EXPECT_EQ(listed(r), QStringList{"plain"});
    r.dialog<VelmoraSoundView>()->hide();
}

TEST(BankNamed, ABankLoadedInRecorderModeBecomesTheUserBank)
{
    WindowRig r({true, false});
    recordSomething(r, 330.0, 6);
    addSample(r, 440.0);
    r.window->SaveCustomBank("two");
    // An empty user bank.
    r.core().FlushMemory();
    r.hand().setRecNodes(RecNodeData{});
    press(r, "instrumentButton");
    press(r, "recorderButton");
    ASSERT_EQ(r.core().getAudioEngine()->getSampleAmount(), 0);

    r.window->LoadCustomBank(banks(r) + "two");
    ASSERT_EQ(r.core().getAudioEngine()->getSampleAmount(), 2);
    // Leaving recorder mode stores what the sampler holds, here the samples of "two", as the user
    // bank. Entering it again reads them back under the user bank's name.
    press(r, "instrumentButton");
    press(r, "recorderButton");
    EXPECT_EQ(r.core().getCurrentSoundName(), "userbank.vl2");
    EXPECT_EQ(r.core().getAudioEngine()->getSampleAmount(), 2);
    EXPECT_EQ(readFile(r.dataPath() + "/rec.colors"),
              QByteArray(reinterpret_cast<const char*>(recnodefile::encode(marksWith(6, 106)).data()), 288));
}

TEST(BankNamed, AnEmptyNameOrCancelSendsNothing)
{
    WindowRig r;
    recordSomething(r, 330.0, 4);
    NameDialog* d = r.dialog<NameDialog>();
    QSignalSpy sends(d, &NameDialog::Send);
    const auto before = snapshot(r.home.root());
    saveThroughTheDialog(r, "");
    EXPECT_FALSE(d->isVisible());
    press(r, "saveButton");
    // The field holds "My sounds" again, a valid name, so it is Cancel alone that keeps it from
    // being sent.
    QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(sends.size(), 0);
    EXPECT_EQ(snapshot(r.home.root()), before);
}

TEST(BankNamed, AFailedSaveKeepsTheOldNamedBank)
{
    WindowRig r({true, false});
    recordSomething(r, 330.0, 4);
    r.window->SaveCustomBank("keep");
    const QByteArray oldBank = readFile(banks(r) + "keep.vl2");
    const QByteArray oldColours = readFile(banks(r) + "keep.colors");
    // With three samples the new bank outgrows the old one, so a limit of half the old size is
    // sure to stop the save.
    addSample(r, 440.0);
    addSample(r, 550.0);
    r.hand().setRecNodes(marksWith(8, 1));
    uitest::clearLog();
    {
        // The limit lasts only for this block, so the checks after it run without it.
        FileSizeLimit full(oldBank.size() / 2);
        r.window->SaveCustomBank("keep");
    }
    EXPECT_TRUE(uitest::hasLine("User bank save failed"));
    EXPECT_FALSE(uitest::hasLine("User bank saved"));
    EXPECT_EQ(readFile(banks(r) + "keep.vl2"), oldBank);
    // The colour file's 288 bytes are few enough to fit under the limit, so it stays unchanged
    // only because it is not written when the bank fails.
    EXPECT_EQ(readFile(banks(r) + "keep.colors"), oldColours);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show.
    EXPECT_EQ(QDir(banks(r)).entryList(QDir::Files | QDir::Hidden), (QStringList{"keep.colors", "keep.vl2"}));
}

TEST(BankNamed, NamesThatLeaveTheBankFolderSaveNothing)
{
    WindowRig r({true, false});
    recordSomething(r, 330.0, 4);
    // With ".colors" this makes 249 + 7 = 256 bytes, one more than a file name may have.
    const QString overLong = QString(249, QLatin1Char('n'));
    // The explicit length 3 keeps the zero character inside the name; without it the string would
    // end after "a".
    const QString refused[] = {"../x", "../sounds/epiano", "a/b", "/abs/x", "..\\x", QString::fromLatin1("a\0b", 3),
                               "a\tb", "a\nb", "\x7f", ".", "..", overLong, ""};
    const auto before = snapshot(r.home.root());
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        uitest::clearLog();
        r.window->SaveCustomBank(name);
        EXPECT_TRUE(uitest::hasLine("User bank not saved: invalid name"));
        EXPECT_FALSE(uitest::hasLine("User bank saved"));
        EXPECT_EQ(snapshot(r.home.root()), before);
    }
    // A few through the dialog, as typed.
    for (const char* name : {"../sounds/epiano", "a/b", ".."}) {
        SCOPED_TRACE(name);
        saveThroughTheDialog(r, name);
        EXPECT_EQ(snapshot(r.home.root()), before);
    }

    // Blanks, dots and letters beyond ASCII make exactly their two files.
    const QString accepted[] = {"Bass.lines", "My sounds", " lead ", "a..b", ".x",
                                QString::fromUtf8("\xC3\x84\xC3\xA4ni")};
    QStringList files, names;
    for (const QString& name : accepted) {
        SCOPED_TRACE(name.toStdString());
        saveThroughTheDialog(r, name);
        files << name + ".colors" << name + ".vl2";
        names << name;
        // Folders are listed as well, so a name that made a subfolder would fail here. The lambda
        // sorts a copy, to match the order of entryList.
        EXPECT_EQ(QDir(banks(r)).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot,
                                           QDir::Name),
                  [&] { QStringList f = files; f.sort(); return f; }());
    }
    press(r, "loadButton");
    // The browser sorts without regard to case, so the expected names must too.
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listed(r), names);
    r.dialog<VelmoraSoundView>()->hide();
    // Outside the bank folder only the new bank files changed.
    auto after = snapshot(r.home.root());
    // Erasing returns the next entry, so the iterator is advanced only past entries that stay.
    for (auto it = after.begin(); it != after.end();)
        it = it.key().contains("/userbanks/") ? after.erase(it) : std::next(it);
    auto beforeOutside = before;
    for (auto it = beforeOutside.begin(); it != beforeOutside.end();)
        it = it.key().contains("/userbanks/") ? beforeOutside.erase(it) : std::next(it);
    EXPECT_EQ(after, beforeOutside);
}

TEST(BankNamed, LoadAndDeleteTakeOnlyPathsOfTheBankFolder)
{
    WindowRig r({true, false});
    recordSomething(r, 330.0, 4);
    r.window->SaveCustomBank("inside");
    // A bank-looking pair outside the folder.
    const QString outside = r.dataPath() + "/sounds/epiano";
    ASSERT_TRUE(writeFile(outside + ".colors", QByteArray(288, '\x01')));
    const auto before = snapshot(r.home.root());
    const QString sound = r.core().getCurrentSoundName();
    // In turn: another folder, the same one reached through "..", a subfolder, a like-named path
    // elsewhere, the bank folder itself, its parent, a bare name without a folder, and a name with
    // a zero character inside.
    const QString paths[] = {outside,
                             banks(r) + "../sounds/epiano",
                             banks(r) + "sub/inside",
                             r.home.root() + "/inside",
                             banks(r),
                             banks(r) + "..",
                             "inside",
                             banks(r) + QString::fromLatin1("in\0side", 7)};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        uitest::clearLog();
        r.window->LoadCustomBank(p);
        EXPECT_TRUE(uitest::hasLine("bank path refused: " + p));
        r.window->DeleteCustomBank(p);
        // One refusal from the load and one from the delete, since the log was cleared for this
        // path.
        EXPECT_EQ(uitest::countLines("bank path refused: "), 2);
        EXPECT_EQ(uitest::countLines("loading"), 0);
        EXPECT_EQ(uitest::countLines("File remove"), 0);
        EXPECT_EQ(r.core().getCurrentSoundName(), sound);
        EXPECT_EQ(snapshot(r.home.root()), before);
    }
    // The bank itself is still there to delete.
    r.window->DeleteCustomBank(banks(r) + "inside");
    EXPECT_FALSE(QFileInfo::exists(banks(r) + "inside.vl2"));
}
