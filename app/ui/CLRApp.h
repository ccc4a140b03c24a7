#pragma once
// The application object: its start-up builds the document, the main frame
// and the view, opens a log named on the command line, and for --demo brings
// up the device simulator first.

#include "app/CMainViewCore.h"
#include "app/ui/CLRDoc.h"
#include "app/ui/CQtPrompt.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class CMainFrame;
class CDemoSession;

class CLRApp {
public:
    struct CommandLine {
        QString file;     // a .leq to open
        bool demo = false;
        QString grab;     // save a picture of the window here after `grabSeconds`, then quit
        double grabSeconds = 5.0;
        QString grabSpl;  // pictures of the SPL window in each scheme at two sizes: PREFIX-WxH-SCHEME.png
        bool timing = false;  // print the time from start-up to the first reading shown
        // --device ADDRESS[:PORT] for this run only (0: the stored device); port 0: the stored one.
        std::uint32_t deviceAddress = 0;
        int devicePort = 0;
        QString startLog;  // --start-log FILE: a log begun at once, without forms
        QString error;     // a usage error: the program says it and ends with status 2
    };
    static CommandLine ParseCommandLine(const QStringList& arguments);
    // Why --start-log's file cannot be made (its folder is missing or not
    // writable), or empty: an unattended start fails at once rather than run without its log.
    static QString StartLogProblem(const CommandLine& commandLine);

    // `forms` may be null; it must outlive the application object.
    // `prompt` replaces the message boxes (tests answer them).
    explicit CLRApp(IViewForms* forms = nullptr, IPrompt* prompt = nullptr);
    ~CLRApp();
    CLRApp(const CLRApp&) = delete;
    CLRApp& operator=(const CLRApp&) = delete;

    // The dialogs, made once the main frame exists to be their parent; they replace
    // the forms given to the constructor.
    using FormsFactory = std::function<std::unique_ptr<IViewForms>(QWidget* frame)>;
    void SetFormsFactory(FormsFactory factory) { m_makeForms = std::move(factory); }

    // false when the program must end.
    bool InitInstance(const CommandLine& commandLine, CMainViewCore::Options options = {});
    CMainFrame* MainFrame() { return m_frame.get(); }
    // SIGTERM, SIGINT, SIGHUP: finishes a running log without asking, then leaves the event loop.
    void QuitFromOutside();
    CLRDoc& Doc() { return m_doc; }
    CDemoSession* Demo() { return m_demo.get(); }

private:
    IViewForms* m_forms;
    CQtPrompt m_prompt;
    CLRDoc m_doc;
    std::unique_ptr<CDemoSession> m_demo;
    FormsFactory m_makeForms;
    std::unique_ptr<IViewForms> m_ownedForms;  // outlives the frame
    std::unique_ptr<CMainFrame> m_frame;
};
