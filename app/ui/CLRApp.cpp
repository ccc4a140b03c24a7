/*
 * Turns the command line into a CommandLine record and starts the program from it. InitInstance
 * first settles where settings and readings come from, then fills the document, and then builds
 * the frame and starts its view. The demo session must exist before the frame and go after it,
 * since the view reads from its simulator. QuitFromOutside is the way out that asks no questions.
 */
#include "app/ui/CLRApp.h"

#include "app/ui/CDemoSession.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"
#include "base/FileIO.h"
#include "base/NetworkStartup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

CLRApp::CommandLine CLRApp::ParseCommandLine(const QStringList& arguments) {
    CommandLine c;
    // Takes the argument after the option and moves the caller's index on, so the loop does not
    // read the value again as a file or an option. With nothing left it sets the error, which also
    // ends the loop.
    const auto value = [&](int& i, const QString& option) {
        if (i + 1 < arguments.size())
            return arguments[++i];
        c.error = option + " needs a value";
        return QString();
    };
    // The list must come without the program's name: index 0 is already read as an argument.
    for (int i = 0; i < arguments.size() && c.error.isEmpty(); ++i) {
        const QString& a = arguments[i];
        if (a == "--demo") {
            c.demo = true;
        } else if (a == "--timing") {
            c.timing = true;
        } else if (a == "--grab") {
            c.grab = value(i, a);
        } else if (a == "--grab-spl") {
            c.grabSpl = value(i, a);
        } else if (a == "--grab-after") {
            c.grabSeconds = value(i, a).toDouble();
        } else if (a == "--device") {
            const QString text = value(i, a);
            std::string address, error;
            int port = 0;
            if (!text.isEmpty() && !ParseAgentAddress(text.toStdString(), address, port, error))
                c.error = "--device: " + QString::fromStdString(error);
            c.deviceAddress = TextToAddress(address);
            // An address of 0 cannot be let through, because 0 in deviceAddress stands for the
            // stored device. An error found by the parser keeps its own message.
            if (c.error.isEmpty() && c.deviceAddress < 256)
                c.error = "--device: " + text + " is no device address";
            c.devicePort = port;
        } else if (a == "--start-log") {
            const QString file = value(i, a);
            // The error is tested first so that a missing value keeps its message; this one is for
            // a value that is there but empty. The path is made absolute at once, so a later
            // change of working directory does not move the log.
            if (c.error.isEmpty() && file.isEmpty())
                c.error = "--start-log needs a file name";
            else if (!file.isEmpty())
                c.startLog = QFileInfo(file).absoluteFilePath();
        } else if (a.startsWith("--")) {
            c.error = "unknown option " + a + " (kalvora --help lists them)";
        } else if (!a.startsWith('-') && c.file.isEmpty()) {
            // The first name wins. Further names and arguments with a single dash are passed over
            // without an error.
            c.file = a;
        }
    }
    if (c.error.isEmpty() && c.demo && c.deviceAddress)
        c.error = "--device and --demo cannot be used together (the demo reads its own simulator)";
    return c;
}

QString CLRApp::StartLogProblem(const CommandLine& commandLine) {
    if (commandLine.startLog.isEmpty())
        return {};
    std::string why;
    const std::string folder = QFileInfo(commandLine.startLog).absolutePath().toStdString();
    if (fileio::CanCreateIn(folder, &why))
        return {};
    return QStringLiteral("cannot create the log %1: %2").arg(commandLine.startLog, QString::fromStdString(why));
}

CLRApp::CLRApp(IViewForms* forms, IPrompt* prompt) : m_forms(forms) { SetPrompt(prompt ? prompt : &m_prompt); }

CLRApp::~CLRApp() {
    m_frame.reset();
    m_demo.reset();  // the simulator goes after the view has closed its session
    // The prompt in use may be this object's own m_prompt, which is destroyed right after this
    // body.
    SetPrompt(nullptr);
}

bool CLRApp::InitInstance(const CommandLine& commandLine, CMainViewCore::Options options) {
    QCoreApplication::setOrganizationName("Velmark");
    QCoreApplication::setApplicationName("Kalvora");

    if (commandLine.demo) {
        m_demo = std::make_unique<CDemoSession>();
        QString error;
        if (!m_demo->UseOwnSettings()) {
            Prompt().Show("The demo could not create a settings folder of its own.", MsgIcon::Error);
            return false;
        }
        if (!m_demo->StartSimulator(CDemoSession::SimulatorPath(), error)) {
            Prompt().Show(error.toStdString(), MsgIcon::Error);
            return false;
        }
        // UseOwnSettings has run by now, so this save goes to the demo's folder and not to the
        // user's.
        DeviceLinkSettings link;
        link.port = m_demo->Port();
        link.Save();
        options.link = link;
    } else if (commandLine.deviceAddress) {
        // The stored link serves as the base and the port is replaced in memory only; nothing is
        // saved, so the next run is back on the stored values.
        DeviceLinkSettings link = DeviceLinkSettings::Load();
        if (commandLine.devicePort)
            link.port = commandLine.devicePort;
        options.link = link;
        options.deviceAddress = commandLine.deviceAddress;
    }
    options.startLog = commandLine.startLog.toStdString();

    QString file = commandLine.file;
    // A missing file is reported but does not stop the start: the program goes on with an empty
    // document.
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        Prompt().Show(QStringLiteral("The file \"%1\" could not be opened!").arg(file).toStdString(), MsgIcon::Error);
        file.clear();
    }
    if (file.isEmpty())
        m_doc.OnNewDocument();
    else
        m_doc.OnOpenDocument(file.toStdString());

    m_frame = std::make_unique<CMainFrame>(m_doc, std::move(options), m_forms);
    m_prompt.SetParent(m_frame.get());
    // The factory needs the frame as parent, so its forms can reach the core only now. They have
    // to be set before OnInitialUpdate starts the view.
    if (m_makeForms) {
        m_ownedForms = m_makeForms(m_frame.get());
        m_frame->View().Core().SetForms(m_ownedForms.get());
    }
    if (m_demo)
        m_frame->View().Core().Settings().record.deviceAddress = TextToAddress(CDemoSession::AddressText().toStdString());
    m_frame->show();
    m_frame->View().OnInitialUpdate();
    return true;
}

void CLRApp::QuitFromOutside() {
    if (m_frame) {
        CMeasuringSession& session = m_frame->View().Core().Measuring();
        session.Logging().FinishWithoutQuestions();
        // Blocks until the mail is out or the wait runs over; the exit follows in both cases.
        if (!session.AwaitEndOfLogNotification(CMeasuringSession::kEndOfLogMailWait))
            std::fprintf(stderr, "kalvora: the end-of-log e-mail did not go out within 15 s; ending without it\n");
    }
    // exit() also ends any modal loop that is open; quit() would ask the windows first.
    QCoreApplication::exit(0);
}
