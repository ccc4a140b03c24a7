// View > Compliance…: one window over the main view's log, following its live evaluation.

#include "app/ui/tests/ShellTestSupport.h"
#include "profiles/ComplianceSettings.h"
#include "viewer/ui/CComplianceWindow.h"

#include <QComboBox>

#include <gtest/gtest.h>

using namespace shelltest;

// Triggers the menu command twice and checks that one visible window results, then picks a profile
// in it and checks that the core's evaluation turns active and that the choice reaches the stored
// settings.
TEST(ComplianceMenu, OpensOneWindowThatDrivesTheLiveEvaluation) {
    testsupport::ScopedSettingsDir settings;
    Shell s;
    QAction* item = s.frame->Action(32950);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "C&ompliance\u2026");
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    // The second trigger must find the first window again, or the search below would return two.
    item->trigger();
    const auto windows = s.frame->findChildren<viewer::CComplianceWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->isVisible());

    QComboBox* profiles = windows.front()->ProfileBox();
    profiles->setCurrentIndex(profiles->findData(QStringLiteral("uk-event")));
    EXPECT_TRUE(s.core().Compliance().IsActive());
    EXPECT_EQ(ComplianceSettings::Load().profile, "uk-event");
}
