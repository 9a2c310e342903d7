#include "app/splash.h"

#include "data_access/database.h"
#include "forms/controls.h"
#include "forms/twips.h"

#include "progres/host/host.h"
#include "progres/host/host_widget.h"
#include "progres/com/objects.h"
#include "progres/server/progress_class.h"

#include <QLabel>
#include <QTimer>

#include <limits>
#include <string>

namespace app {

namespace {

// The layout's measures, in twips.
constexpr int kLeft = 2715, kTop = 3075, kWidth = 10020, kHeight = 1200;
constexpr quint32 kWindowText = 0x80000008;  // the window's background
constexpr quint32 kHighlightText = 0x8000000E;  // the label's text

// Progress1's saved properties, as the window's form data holds them.
constexpr std::int32_t kBarBrushStyle = 0;
constexpr std::int32_t kBarColor = 12937777;  // 0xC56A31
constexpr std::int32_t kBarScrolling = 9;  // ccScrollingMetallic

// The saved properties with their keys in lower case, as the form data stores them.
com::ComPtr<com::PropertyBag> progressBarBag()
{
    com::ComPtr<com::PropertyBag> bag(com::NewPropertyBag(), false);
    com::ComPtr<com::IFont> font(com::NewFont("Arial", 8.25, 178), false);
    const auto fontDispatch = com::ComPtr<com::IDispatch>::query(font.get(), com::IID_IDispatch);
    com::Variant fontValue;
    static_cast<com::VARIANT&>(fontValue) = com::MakeDispatch(fontDispatch.get());
    bag->Write("font", &fontValue);
    const com::VARIANT brush = com::MakeI4(kBarBrushStyle);
    bag->Write("brushstyle", &brush);
    const com::VARIANT color = com::MakeI4(kBarColor);
    bag->Write("color", &color);
    const com::VARIANT scrolling = com::MakeI4(kBarScrolling);
    bag->Write("scrolling", &scrolling);
    return bag;
}

}  // namespace

bool createProgressBar(com::ControlWidget* host, std::string* error)
{
    const com::ComPtr<com::PropertyBag> bag = progressBarBag();
    if (host->create(progres::kProgId, bag.get(), error)) return true;
    // The user's class registry does not know the class yet: register the library beside the
    // program, once.
    const std::string library = data::Database::programFolder().toStdString() + '/' + com::ControlLibraryName();
    error->clear();
    if (com::FAILED(com::RegisterServer(library, error))) return false;
    error->clear();
    return host->create(progres::kProgId, bag.get(), error);
}

Fo::Fo() : forms::Form(QStringLiteral("Fo"))
{
    // Borderless, not in the taskbar, at its fixed place.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setCaption(QStringLiteral("Loading..."));
    setTwipsSize(kWidth, kHeight);
    centerOnScreen();  // settles the first-show placement; the layout's place follows
    move(forms::twips(kLeft), forms::twips(kTop));
    forms::setBackColor(this, kWindowText);
    setAutoFillBackground(true);

    m_label1 = forms::addLabel(this, QStringLiteral("Label1"), QStringLiteral(" در حال بارگذاري..."), 3240, 720, 2415,
                               375, kHighlightText, forms::vbFont(QStringLiteral("Tahoma"), 8.25));
    m_label1->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);  // on the right of the screen
    m_label1->setAttribute(Qt::WA_TranslucentBackground);
    m_label1->setAutoFillBackground(false);
    m_label1->setLayoutDirection(Qt::RightToLeft);

    m_progress1 = new com::ControlWidget(this);
    m_progress1->setObjectName(QStringLiteral("Progress1"));
    forms::placeTwips(m_progress1, 120, 120, 9855, 495);
    if (!createBar()) {
        // No bar: the window stays without one and the program goes straight on.
        m_progress1->hide();
    }

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(10);
    connect(m_timer1, &QTimer::timeout, this, &Fo::tick);
    if (hasBar()) m_timer1->start();
}

Fo::~Fo() { releaseBar(); }

bool Fo::createBar()
{
    std::string error;
    if (!createProgressBar(m_progress1, &error)) {
        m_barError = QString::fromStdString(error);
        return false;
    }
    m_bar = com::ComPtr<com::IDispatch>(m_progress1->object());
    return hasBar();
}

void Fo::tick()
{
    if (m_finished) return;
    if (!hasBar()) {
        finish();
        return;
    }
    // Value through its member id alone: read, add one, write (the bar redraws), read again.
    com::Variant value;
    com::Variant asLong;
    bool ok = com::SUCCEEDED(com::GetProperty(m_bar.get(), progres::dispid::Value, &value))
        && com::SUCCEEDED(com::VariantChangeType(&asLong, &value, com::VT_I4))
        && asLong.lVal < std::numeric_limits<std::int32_t>::max();
    if (ok) ok = com::SUCCEEDED(com::PutProperty(m_bar.get(), progres::dispid::Value, com::MakeI4(asLong.lVal + 1)));
    com::Variant after;
    if (ok)
        ok = com::SUCCEEDED(com::GetProperty(m_bar.get(), progres::dispid::Value, &after))
            && com::SUCCEEDED(com::VariantChangeType(&asLong, &after, com::VT_I4));
    // A bar that stops answering does not keep the program from starting.
    if (!ok || asLong.lVal >= 100) finish();
}

void Fo::finish()
{
    m_finished = true;
    m_timer1->stop();
    openMainWindow();
    unloadForm();
}

void Fo::unloaded()
{
    m_timer1->stop();
    releaseBar();
    // Closed before the bar was full (e.g. Alt+F4): nothing else is open, the run ends.
    if (!m_finished) forms::endProgram();
}

void Fo::releaseBar()
{
    m_bar.reset();
    if (m_progress1) m_progress1->release();
}

void registerSplash()
{
    if (!forms::isRegistered(QStringLiteral("Fo"))) forms::registerForm(QStringLiteral("Fo"), [] { return new Fo; });
}

void openMainWindow()
{
    if (forms::Form* main = forms::form(QStringLiteral("main"))) main->showMaximized();
}

void showSplash()
{
    registerSplash();
    Fo* fo = forms::form<Fo>(QStringLiteral("Fo"));
    if (!fo || !fo->hasBar()) {
        // Without its bar the splash has nothing to wait for.
        if (fo) {
            fo->tick();  // opens the main window and unloads the splash
        } else {
            openMainWindow();
        }
        return;
    }
    fo->showModeless();
}

}  // namespace app
