// A Qt widget that hosts one control: it creates the control by ProgID, hands it its saved
// properties, keeps the control's window the size of the widget, shows the control's pixels and
// turns the system's paint requests into the control's.
//
//   auto* w = new com::ControlWidget(parent);
//   w->setGeometry(...);                              // before create(): the control's first size
//   std::string error;
//   if (!w->create("Vorlan1.Progress", bag, &error)) { ... }
//   com::PutProperty(w->object(), progres::dispid::Value, com::MakeI4(42));
//   w->release();                                     // frees the control (also on destruction)
#pragma once

#include "progres/com/com.h"
#include "progres/com/objects.h"

#include <QWidget>
#include <string>

namespace com {

class ControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr);
    ~ControlWidget() override;

    // Creates the control (the registry must know the ProgID), sizes it to the widget and loads
    // `bag` (may be null: the control keeps its defaults). False with *error on failure.
    bool create(const char* progId, IPropertyBag* bag, std::string* error = nullptr);
    IDispatch* object() const { return dispatch_.get(); }
    // Saves the control's properties into `bag`.
    HRESULT save(IPropertyBag* bag);
    void release();

signals:
    void propertyChanged(int dispid, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Site;
    friend class Site;
    void viewChanged();

    ComPtr<IDispatch> dispatch_;
    ComPtr<IControlObject> control_;
    Site* site_ = nullptr;
    bool viewFresh_ = false;
    bool painting_ = false;
};

}  // namespace com
