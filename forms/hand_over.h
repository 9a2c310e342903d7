#pragma once
// Where a picker hands its pick: a call that the window which opened the picker supplies,
// kept for as long as that window stays loaded. The window shows the pick in its own
// controls; nothing else writes into them.
#include "forms/form.h"

#include <QPointer>
#include <functional>

namespace forms {

template <class Pick> class HandOver {
public:
    using Receiver = std::function<void(const Pick&)>;

    // The window that asked last is the one served.
    void set(Form* window, Receiver receive)
    {
        m_window = window;
        m_receive = std::move(receive);
    }

    // The window to hand to; nullptr when none asked, or when it has been unloaded since
    // (unloading discards a window: one no longer loaded under its name is gone).
    Form* window() const
    {
        if (!m_window || !m_receive || findForm(m_window->name()) != m_window) return nullptr;
        return m_window;
    }

    // Hands the pick over; false when there is nobody to hand to. What the receiver throws
    // goes to the caller.
    bool give(const Pick& pick) const
    {
        if (!window()) return false;
        m_receive(pick);
        return true;
    }

private:
    QPointer<Form> m_window;
    Receiver m_receive;
};

}  // namespace forms
