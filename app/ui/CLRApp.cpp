#include "app/ui/CLRApp.h"

#include "app/ui/CDemoSession.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"

#include <QCoreApplication>
#include <QFileInfo>

CLRApp::CommandLine CLRApp::ParseCommandLine(const QStringList& arguments) {
    CommandLine c;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--demo")
            c.demo = true;
        else if (a == "--timing")
            c.timing = true;
        else if (a == "--grab" && i + 1 < arguments.size())
            c.grab = arguments[++i];
        else if (a == "--grab-spl" && i + 1 < arguments.size())
            c.grabSpl = arguments[++i];
        else if (a == "--grab-after" && i + 1 < arguments.size())
            c.grabSeconds = arguments[++i].toDouble();
        else if (!a.startsWith("--") && c.file.isEmpty())
            c.file = a;
    }
    return c;
}

CLRApp::CLRApp(IViewForms* forms, IPrompt* prompt) : m_forms(forms) { SetPrompt(prompt ? prompt : &m_prompt); }

CLRApp::~CLRApp() {
    m_frame.reset();
    m_demo.reset();  // the simulator goes after the view has closed its session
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
        DeviceLinkSettings link;
        link.port = m_demo->Port();
        link.Save();
        options.link = link;
    }

    QString file = commandLine.file;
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
