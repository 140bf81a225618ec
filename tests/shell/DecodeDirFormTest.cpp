// The decode folder's form: it shows the folder and the launch box it was
// given, OK stores them (the folder ending in "/"), Cancel keeps them, and
// an empty folder cannot be taken.
#include "dialogs/ui/DecodeDirForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(DecodeDirForm, LoadsAndStores)
{
    struct {
        const char* typed;
        bool launch, ok;
        TDecodeDirData out;
    } cases[] = {
        {"/tmp/out", true, true, {"/tmp/out/", true}},
        {"/tmp/out/", false, true, {"/tmp/out/", false}},
        {"/tmp/other", true, false, {"/data/decoded/", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TDecodeDirData d{"/data/decoded/", false};
        TDecodeDirForm form(d);
        EXPECT_EQ(form.windowTitle().toStdString(), "Select directory");
        EXPECT_EQ(form.edDir->text().toStdString(), "/data/decoded/");
        EXPECT_FALSE(form.cbLaunch->isChecked());
        form.edDir->setText(QString::fromUtf8(c.typed));
        form.cbLaunch->setChecked(c.launch);
        (c.ok ? form.bOk : form.bCancel)->click();
        EXPECT_EQ(d.Dir, c.out.Dir);
        EXPECT_EQ(d.Launch, c.out.Launch);
    }
    TDecodeDirData d{"/data/decoded/", false};
    TDecodeDirForm form(d);
    form.edDir->setText(QStringLiteral("  "));
    EXPECT_FALSE(form.bOk->isEnabled());
}

} // namespace
