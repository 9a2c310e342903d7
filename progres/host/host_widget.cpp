// A Qt widget hosting one control.
#include "progres/host/host_widget.h"

#include "progres/host/host.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace com {

// The container's side of the conversation with the control.
class ControlWidget::Site final : public RefCounted<IControlSite> {
public:
    explicit Site(ControlWidget* owner) : owner_(owner) {}
    // The control may keep its reference to the site after the widget has let go. With the owner
    // cleared, both callbacks then do nothing instead of reaching a destroyed widget.
    void detach() { owner_ = nullptr; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(static_cast<IControlSite*>(this), IID_IControlSite, iid, object);
    }
    void OnPropertyChanged(DISPID id, const char* name) override
    {
        if (owner_) emit owner_->propertyChanged(id, QString::fromUtf8(name));
    }
    void OnViewChanged() override
    {
        if (owner_) owner_->viewChanged();
    }

private:
    ~Site() override = default;
    ControlWidget* owner_;
};

// Qt is told that paintEvent covers the whole widget, so it does not erase the background first;
// hence paintEvent fills the area itself while there is no control.
ControlWidget::ControlWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

ControlWidget::~ControlWidget() { release(); }

bool ControlWidget::create(const char* progId, IPropertyBag* bag, std::string* error)
{
    // A control already hosted goes first, so a failed create() leaves the widget empty rather
    // than with the old control.
    release();
    ComPtr<IDispatch> object;
    if (FAILED(CreateObject(progId, object.put(), error))) return false;
    auto control = ComPtr<IControlObject>::query(object.get(), IID_IControlObject);
    if (!control) {
        if (error) *error = std::string(progId) + " is not a control that can be shown in a window";
        return false;
    }
    dispatch_ = object;
    control_ = control;
    site_ = new Site(this);
    // The site goes in before sizing and loading, so that changes the control reports during those
    // calls reach the widget.
    control_->SetSite(site_);
    control_->SetClientSize(width(), height());
    if (bag) {
        if (const HRESULT hr = control_->Load(bag); FAILED(hr)) {
            if (error)
                *error = std::string("loading the saved properties of ") + progId + " failed: " + DescribeResult(hr);
            release();
            return false;
        }
    }
    update();
    return true;
}

HRESULT ControlWidget::save(IPropertyBag* bag) { return control_ ? control_->Save(bag) : E_UNEXPECTED; }

void ControlWidget::release()
{
    if (control_) control_->SetSite(nullptr);
    control_.reset();
    dispatch_.reset();
    if (site_) {
        site_->detach();
        site_->Release();
        site_ = nullptr;
    }
}

void ControlWidget::viewChanged()
{
    // A report made during control_->Paint() concerns the picture paintEvent is about to show.
    // Calling update() for it would lead to another paint, another report and so on without end.
    if (painting_) return;
    viewFresh_ = true;
    update();
}

void ControlWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (control_) control_->SetClientSize(width(), height());
}

void ControlWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!control_) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // A paint request of the system makes the control redraw; a picture the control has just
    // painted on its own is only shown.
    if (!viewFresh_) {
        painting_ = true;
        control_->Paint();
        painting_ = false;
    }
    viewFresh_ = false;
    const std::uint32_t* bits = nullptr;
    int w = 0, h = 0, stride = 0;
    control_->GetWindowPixels(&bits, &w, &h, &stride);
    if (bits && w > 0 && h > 0) {
        // The stride counts pixels and QImage wants bytes: 100 pixels make 400. The image wraps
        // the control's memory without copying it, so it is drawn at once and not kept.
        const QImage image(reinterpret_cast<const uchar*>(bits), w, h, qsizetype(stride) * 4, QImage::Format_RGB32);
        painter.drawImage(0, 0, image);
    }
}

}  // namespace com
