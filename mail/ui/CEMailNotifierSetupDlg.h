#pragma once
// "Email Notification": the set-up of the notifications, over the checks of
// mail/Notification. One dialog serves the whole program; it is busy from
// StartSetup until it has ended and handed its result over. It is not modal:
// the main window, the reading and logging go on while it is open, and its
// server check runs on a worker thread (the wait cursor shows on the dialog
// only).

#include "base/EmailNotificationRecord.h"
#include "mail/Notification.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class GIntSpinButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CEMailNotifierSetupDlg : public QDialog {
    Q_OBJECT
public:
    // What the dialog notifies when it ends with OK: the event number it was
    // given and the working copy. Called on the GUI thread; the working copy
    // is taken over before the call returns.
    using Window = std::function<void(unsigned eventId, const EmailNotificationRecord& record)>;

    explicit CEMailNotifierSetupDlg(QWidget* parent = nullptr);
    ~CEMailNotifierSetupDlg() override;

    // 1 when the set-up was started, 2 when refused (busy, or no window).
    int StartSetup(const EmailNotificationRecord& record, unsigned eventId, Window window);
    bool IsBusy() const { return m_busy.load(); }
    bool IsTesting() const { return m_tester.joinable(); }
    const EmailNotificationRecord& WorkingCopy() const { return m_working; }

    // The server check; tests may put another in its place. It may leave the
    // reason of a failure in `reason`.
    using Tester = std::function<int(const EmailNotificationRecord&, std::string& reason)>;
    void SetServerTester(Tester tester) { m_testServer = std::move(tester); }

    QCheckBox* EnableBox() const { return m_enabled; }
    QCheckBox* OnlyWhenFinishedBox() const { return m_onlyFinished; }
    QLabel* IntervalLabel() const { return m_intervalLabel; }
    GIntSpinButton* HoursField() const { return m_hours; }
    GIntSpinButton* MinutesField() const { return m_minutes; }
    QLineEdit* ServerField() const { return m_server; }
    GIntSpinButton* PortField() const { return m_port; }
    QComboBox* TlsList() const { return m_tls; }
    QLineEdit* CaFileField() const { return m_caFile; }
    QLabel* ClearPasswordWarning() const { return m_warning; }
    // Why the last server check failed, or what the test mail did; empty after a passed check.
    QLabel* CheckReason() const { return m_reason; }
    QCheckBox* RequiresAuthBox() const { return m_requiresAuth; }
    QPushButton* SettingsButton() const { return m_settings; }
    QLineEdit* ToField() const { return m_to; }
    QLineEdit* FromField() const { return m_from; }
    QLineEdit* ReplyToField() const { return m_replyTo; }
    QLineEdit* SubjectField() const { return m_subject; }
    QPlainTextEdit* MessageField() const { return m_message; }
    QCheckBox* AttachBox() const { return m_attach; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* TestMailButton() const { return m_testMail; }

signals:
    // The server check's answer has been handled (the dialog is still open or has ended).
    void serverTested(int result);
    // "Send Test Mail" has finished and said what happened.
    void testMailDone(bool sent);
    void setupEnded(bool accepted);

public slots:
    void accept() override;
    void reject() override;
    void OnSettings();  // "&Settings": the credentials dialog on the working copy
    // "Send Test Mail": one short message with the choices as they stand in the
    // fields, sent in the background; the working copy is not changed.
    void SendTestMail();

private:
    void LoadFields();
    void Refresh();
    void Focus(SetupFocus focus);
    void SetInputEnabled(bool enabled);
    void OnServerTested(int result, const QString& reason);
    void OnTestMailSent(bool sent, const QString& text);
    // Runs `work` on the worker thread with the input disabled and the wait
    // cursor on the dialog; `done` gets its result and text on the GUI thread.
    void RunInBackground(std::function<int(std::string&)> work, std::function<void(int, const QString&)> done);
    void ShowStatus(const QString& text);
    void Finish(bool accepted);
    SetupForm FormFields() const;

    EmailNotificationRecord m_working{};
    std::mutex m_lock;  // writes of the busy flag
    std::atomic<bool> m_busy{false};
    unsigned m_eventId = 0;
    Window m_window;
    Tester m_testServer;
    std::thread m_tester;

    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_onlyFinished = nullptr;
    QLabel* m_intervalLabel = nullptr;
    GIntSpinButton* m_hours = nullptr;
    GIntSpinButton* m_minutes = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLineEdit* m_server = nullptr;
    QLabel* m_portLabel = nullptr;
    GIntSpinButton* m_port = nullptr;
    QLabel* m_tlsLabel = nullptr;
    QComboBox* m_tls = nullptr;
    QLabel* m_caLabel = nullptr;
    QLineEdit* m_caFile = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_reason = nullptr;
    QCheckBox* m_requiresAuth = nullptr;
    QPushButton* m_settings = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_replyTo = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QCheckBox* m_attach = nullptr;
    QPushButton* m_testMail = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QWidget*> m_addressWidgets;  // labels of To, From, Reply To, Subject, Message
};
