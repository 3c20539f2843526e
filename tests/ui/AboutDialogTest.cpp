// The about box: a fixed window showing the program's version, the device
// firmware line that its slot sets, and the rights holder; Close hides it.

#include "UiTestSupport.h"

#include "ui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>

namespace {

// Keyed by object name and gathered from all levels of the dialog, so comparing whole maps also
// catches a label that is missing or one too many.
std::map<QString, QString> labelTexts(AboutDialog& d)
{
    std::map<QString, QString> out;
    for (QLabel* l : d.findChildren<QLabel*>())
        out[l->objectName()] = l->text();
    return out;
}

} // namespace

TEST(AboutDialog, FixedWindowWithItsTexts)
{
    AboutDialog d(nullptr);
    EXPECT_EQ(d.objectName(), "AboutDialog");
    EXPECT_EQ(d.windowTitle(), "About Velmora Control");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.minimumSize(), QSize(389, 296));
    EXPECT_EQ(d.maximumSize(), QSize(389, 296));
    d.show();
    // Qt keeps a resize within the minimum and maximum size; as the two are equal, the request has
    // no effect.
    d.resize(500, 400);
    EXPECT_EQ(d.size(), QSize(389, 296));

    const std::map<QString, QString> expected = {
        {"label", "Version:"},       {"versionLabel", "1.4.0"},
        {"label_3", "Device firmware:"}, {"deviceLabel", ""},
        {"label_5", "Copyright:"},   {"label_6", "The Velmora developers, 2026"},
    };
    EXPECT_EQ(labelTexts(d), expected);
    for (const char* layout : {"gridLayout", "verticalLayout", "horizontalLayout", "horizontalLayout_2",
                               "horizontalLayout_3"})
        EXPECT_NE(d.findChild<QLayout*>(layout), nullptr) << layout;
    QDialogButtonBox* box = d.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Close);
}

TEST(AboutDialog, VersionSlotSetsOnlyTheFirmwareLine)
{
    AboutDialog d(nullptr);
    // indexOfSlot gives -1 for an unknown signature. The slot has to stay registered under exactly
    // this one to be found by name.
    EXPECT_GE(AboutDialog::staticMetaObject.indexOfSlot("setVersionLabel(QString)"), 0);
    // Starts from the dialog's own texts and replaces one entry for each call, so a change to any
    // other label shows as a difference.
    std::map<QString, QString> expected = labelTexts(d);
    for (const char* text : {"No device connected", "Version: 7"}) {
        d.setVersionLabel(text);
        expected["deviceLabel"] = text;
        EXPECT_EQ(labelTexts(d), expected);
    }
}

TEST(AboutDialog, CloseHidesTheDialogForTheNextShowing)
{
    AboutDialog d(nullptr);
    d.setVersionLabel("No device connected");
    d.show();
    ASSERT_TRUE(d.isVisible());
    EXPECT_TRUE(uitest::saveScreenshot(d, "about_dialog"));
    // button() gives null when the box has no such button, so the pointer is checked before the
    // click.
    QPushButton* close = d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(d.isVisible());
    // The same object is shown again, so closing may only hide it, and the firmware text has to
    // outlast that.
    d.show();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.findChild<QLabel*>("deviceLabel")->text(), "No device connected");
}
