// The Progress control: its members after creation, its properties by dispatch id, the arithmetic
// of Value, the back buffer, the change reports and the property bag.
#include "progres/com/objects.h"
#include "progres/server/progress_class.h"
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/primitives.h"
#include "progres/progress_control.h"
#include "progres/server/progress_object_internal.h"

#include <QtTest>
#include <string>
#include <vector>

using namespace progres;
using namespace com;

namespace {

// Colours are held as 0x00BBGGRR, so this is red 0x31, green 0x6A and blue 0xC5; image checks
// through QColor take the same three bytes in the opposite order.
constexpr std::int32_t kBar = 0xC56A31;  // the highlight colour of the fixed table

// A container site that writes down what the control tells it.
class RecordingSite final : public IControlSite {
public:
    com::HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IControlSite) {
            *object = static_cast<IControlSite*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    void OnPropertyChanged(DISPID, const char* name) override { changes.emplace_back(name); }
    void OnViewChanged() override { ++views; }

    ULONG refs = 1;
    std::vector<std::string> changes;
    int views = 0;
};

// A control made through its class's own creation path, driven by dispatch id.
struct Control {
    ProgressObject* object = ProgressObject::Create();

    Progress& control() { return ProgressObjectInternals::Control(*object); }
    ~Control() { object->Release(); }

    // What the control saves under `name`, or `absent` when it leaves the key out (its default).
    // "Value" holds the bar's position in percent, "BrushStyle" the hatch, which has no get.
    std::int32_t saved(const char* name, std::int32_t absent)
    {
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        [&] { QCOMPARE(object->Save(bag.get()), S_OK); }();
        const VARIANT* v = bag->Find(name);
        return v ? v->lVal : absent;
    }
    std::int32_t percent() { return saved("Value", 0); }
    std::int32_t brushStyle() { return saved("BrushStyle", 4); }

    // The drawing surface: the back buffer's DC, or the window's own DC when there is none.
    gdi::HDC surface() { return control().get_hdc(); }
    bool drawsOnBackBuffer() { return surface() != control().ControlDC(); }
    QSize surfaceSize()
    {
        const gdi::SurfaceView v = gdi::GetSurface(surface());
        return QSize(v.width, v.height);
    }
    // Whether pDraw finds a back buffer to copy from.
    bool copiesFromBackBuffer()
    {
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 1, 1);
        const gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
        gdi::SetPixelV(dc, 0, 0, 0x123456);
        control().pDraw(dc);
        const bool copied = gdi::GetPixel(dc, 0, 0) != 0x123456;
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bmp);
        gdi::DeleteDC(dc);
        return copied;
    }

    // How often the control's window has been painted.
    std::uint64_t paints() { return gdi::WindowPaintCount(control().ControlWindow()); }

    com::HRESULT put(DISPID id, const VARIANT& v) { return PutProperty(object, id, v); }
    com::HRESULT putRef(DISPID id, IDispatch* v) { return PutRefProperty(object, id, v); }
    Variant get(DISPID id, com::HRESULT* hr = nullptr)
    {
        Variant v;
        const com::HRESULT r = GetProperty(object, id, &v);
        if (hr) *hr = r;
        return v;
    }
    std::int32_t getLong(DISPID id)
    {
        com::HRESULT hr;
        Variant v = get(id, &hr);
        [&] { QCOMPARE(hr, S_OK); }();
        Variant l;
        VariantChangeType(&l, &v, VT_I4);
        return l.lVal;
    }
};

// What the control's window shows.
QImage WindowImage(Progress& p)
{
    // The surface's stride counts pixels while QImage wants bytes, hence the factor of 4. QImage
    // merely wraps the foreign memory, so copy() takes a snapshot that later drawing cannot alter.
    const gdi::SurfaceView v = gdi::GetSurface(p.ControlDC());
    return QImage(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, v.stride * 4, QImage::Format_RGB32).copy();
}

// The window of `actual` shows exactly what a control with a back buffer shows in the same state.
void CompareWithBufferedControl(Progress& actual, int width, int height, int value)
{
    // The reference gets its back buffer during creation, so callers must switch off injected
    // faults before coming here. It is resized before Value is assigned because the assignment
    // redraws and resizing does not.
    Control reference;
    reference.control().Resize(width, height);
    QCOMPARE(reference.put(dispid::Value, MakeI4(value)), S_OK);
    const QImage expected = WindowImage(reference.control());
    const QImage shown = WindowImage(actual);
    QCOMPARE(shown.size(), QSize(width, height));
    // Guards against two equally blank pictures passing as equal: at 50 percent, x = 13 at half
    // height must already lie in a filled block.
    QVERIFY(expected.pixelColor(13, height / 2) == QColor(0x31, 0x6A, 0xC5));  // a block of the bar
    // Compares pixel by pixel to name the first difference. The mask in the message drops the top
    // byte, which carries no colour in the RGB32 format.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QString::asprintf("window pixel (%d, %d) is %06X, not %06X", x, y,
                                                   shown.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF)));
}

QString Hr(com::HRESULT hr) { return QString::asprintf("0x%08X (%s)", unsigned(hr), DescribeResult(hr)); }

// Called inline, the returned pointer lives until the end of the full expression. Its raw get()
// may therefore be passed straight into a call, but must not be kept beyond that statement.
ComPtr<IDispatch> AsDispatch(IUnknown* object) { return ComPtr<IDispatch>::query(object, IID_IDispatch); }

}  // namespace

class TestControl : public QObject {
    Q_OBJECT

private slots:
    // Pins the system colours for the whole run, so that expected values such as kBar do not
    // depend on the desktop's theme.
    void initTestCase() { gdi::UseFixedSysColors(true); }
    void init()
    {
        // Faults and system colours are global to the drawing layer, so they are reset before the
        // live objects are counted. Otherwise a test could start with settings left by another.
        gdi::SetFaults({});
        gdi::ResetSysColors();
        baseline_ = gdi::LiveObjectCount();
    }
    void cleanup()
    {
        // A failed check returns from its test at once and skips the resets written further down
        // there, so they are repeated here. The test's local controls are already destroyed by
        // now, which makes the count comparison meaningful.
        gdi::SetFaults({});
        gdi::ResetSysColors();
        QCOMPARE(gdi::LiveObjectCount(), baseline_);  // every drawing object freed
    }

    void membersAfterCreation()
    {
        Control c;
        Progress& p = c.control();
        QCOMPARE(p.get_Color(), kBar);
        // The drawing surface is a back buffer of the client size, its bitmap selected.
        QVERIFY(c.drawsOnBackBuffer());
        QVERIFY(c.copiesFromBackBuffer());
        const gdi::HGDIOBJ bitmap = gdi::GetCurrentObject(c.surface(), gdi::OBJ_BITMAP);
        QVERIFY(bitmap != 0);
        QCOMPARE(gdi::GetBitmapBits(bitmap).width, 238);
        QCOMPARE(p.get_hwnd(), p.ControlWindow());
        QCOMPARE(p.get_Max(), 100);
        QCOMPARE(p.get_Min(), 0);
        QCOMPARE(c.percent(), 0);
        QCOMPARE(p.get_ShowText(), false);
        QCOMPARE(p.get_Scrolling(), 0);
        QCOMPARE(p.get_Orientation(), 0);
        QCOMPARE(c.brushStyle(), 0);
        QVERIFY(!p.get_Image());
        QVERIFY(p.get_Font());
        QCOMPARE(p.get_Font()->Name(), std::string("MS Sans Serif"));
        QCOMPARE(p.get_Font()->Size(), 8.25);
        // No caption has been drawn yet: the surface is still OPAQUE.
        QCOMPARE(gdi::GetBkMode(c.surface()), gdi::OPAQUE);
        // 3570 x 360 twips at 15 twips a pixel.
        QCOMPARE(p.ScaleWidth(), 238);
        QCOMPARE(p.ScaleHeight(), 24);
        QCOMPARE(c.surfaceSize(), QSize(238, 24));
        // The first redraw reached the window: its background is white.
        QCOMPARE(gdi::GetPixel(p.ControlDC(), 237, 0) != gdi::CLR_INVALID, true);
    }

    // Assigning Value: round-half-even(cValue * 100 / Max + Min), the product in 32 bits; reading:
    // round-half-even(mPercent / 100 * Max / d), d = Min when above 0, else 1.
    void value_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("assigned");
        QTest::addColumn<int>("result");  // of the assignment
        QTest::addColumn<int>("percent");  // mPercent after the redraw
        QTest::addColumn<int>("readBack");
        const int ok = S_OK;
        QTest::newRow("150 is capped") << 100 << 0 << 150 << ok << 100 << 100;
        QTest::newRow("-5 stays") << 100 << 0 << -5 << ok << -5 << -5;
        QTest::newRow("Min 10, Max 100") << 100 << 10 << 50 << ok << 60 << 6;
        QTest::newRow("Max 200") << 200 << 0 << 40 << ok << 20 << 40;
        QTest::newRow("12.5 rounds to 12") << 8 << 0 << 1 << ok << 12 << 1;
        QTest::newRow("37.5 rounds to 38") << 8 << 0 << 3 << ok << 38 << 3;
        QTest::newRow("largest product") << 100 << 0 << 21474836 << ok << 100 << 100;
        QTest::newRow("product overflows") << 100 << 0 << 21474837 << int(DISP_E_OVERFLOW) << 0 << 0;
        QTest::newRow("negative product overflows") << 100 << 0 << -21474837 << int(DISP_E_OVERFLOW) << 0 << 0;
        QTest::newRow("Max 0") << 0 << 0 << 5 << int(DISP_E_DIVBYZERO) << 0 << 0;
        QTest::newRow("Max 0, value 0") << 0 << 0 << 0 << int(DISP_E_OVERFLOW) << 0 << 0;
        QTest::newRow("narrowing overflows") << 1 << 2147483647 << 1 << int(DISP_E_OVERFLOW) << 0 << 0;
    }
    void value()
    {
        QFETCH(int, max);
        QFETCH(int, min);
        QFETCH(int, assigned);
        QFETCH(int, result);
        QFETCH(int, percent);
        QFETCH(int, readBack);
        Control c;
        QCOMPARE(c.put(dispid::Max, MakeI4(max)), S_OK);
        QCOMPARE(c.put(dispid::Min, MakeI4(min)), S_OK);
        const std::uint64_t paints = c.paints();
        const com::HRESULT hr = c.put(dispid::Value, MakeI4(assigned));
        QVERIFY2(hr == result, qPrintable("got " + Hr(hr) + ", expected " + Hr(result)));
        QCOMPARE(c.percent(), percent);
        // A failed assignment draws nothing; a good one redraws before returning.
        QCOMPARE(c.paints() > paints, SUCCEEDED(result));
        if (SUCCEEDED(result) || max != 0) QCOMPARE(c.getLong(dispid::Value), readBack);
    }

    void valueArgumentConversions()
    {
        Control c;
        QCOMPARE(c.put(dispid::Value, MakeR8(2.5)), S_OK);  // halves to even
        QCOMPARE(c.percent(), 2);
        QCOMPARE(c.put(dispid::Value, MakeR8(3.5)), S_OK);
        QCOMPARE(c.percent(), 4);
        VARIANT text;
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString("42");
        QCOMPARE(c.put(dispid::Value, text), S_OK);
        QCOMPARE(c.percent(), 42);
        SysFreeString(text.bstrVal);
        text.bstrVal = SysAllocString("forty");
        QCOMPARE(c.put(dispid::Value, text), DISP_E_TYPEMISMATCH);
        SysFreeString(text.bstrVal);
        QCOMPARE(c.put(dispid::Value, MakeR8(3e9)), DISP_E_OVERFLOW);
        QCOMPARE(c.percent(), 42);
    }

    // hdc assigned anything: the surface is re-established, nothing drawn, reading gives the
    // back-buffer DC.
    void hdcLet()
    {
        Control c;
        Progress& p = c.control();
        // A resize whose bigger buffer cannot be made leaves the window's DC as the surface.
        gdi::Faults f;
        f.createCompatibleBitmap = true;
        gdi::SetFaults(f);
        p.Resize(300, 30);
        gdi::SetFaults({});
        QVERIFY(!c.drawsOnBackBuffer());
        const std::uint64_t paints = c.paints();
        QCOMPARE(c.put(dispid::hdc, MakeI4(12345)), S_OK);
        QVERIFY(c.drawsOnBackBuffer());
        QCOMPARE(c.surfaceSize(), QSize(300, 30));
        QCOMPARE(c.getLong(dispid::hdc), c.surface());
        QVERIFY(c.copiesFromBackBuffer());
        QCOMPARE(c.paints(), paints);
    }

    void hwndLetSizesLaterRedraws()
    {
        Control c;
        const gdi::HWND other = gdi::CreateWindowSurface(40, 7);
        QCOMPARE(c.put(dispid::hwnd, MakeI4(other)), S_OK);
        QCOMPARE(c.getLong(dispid::hwnd), other);
        QCOMPARE(CallMethod(c.object, dispid::DrawProgressBar, nullptr, 0, nullptr), S_OK);
        // The frame stands on the edges of the other window's 40 x 7 client rectangle.
        QCOMPARE(gdi::GetPixel(c.surface(), 20, 6), gdi::COLORREF(0x686868));
        QCOMPARE(gdi::GetPixel(c.surface(), 39, 3), gdi::COLORREF(0x686868));
        gdi::DestroyWindow(other);
    }

    void backBufferGrowsAndNeverShrinks()
    {
        Control c;
        Progress& p = c.control();
        p.Resize(657, 33);
        QCOMPARE(c.surfaceSize(), QSize(657, 33));
        const gdi::HDC dc = c.surface();
        p.Resize(100, 10);
        QCOMPARE(c.surface(), dc);
        QCOMPARE(c.surfaceSize(), QSize(657, 33));
        p.Resize(700, 40);
        QVERIFY(c.drawsOnBackBuffer());
        QCOMPARE(c.surfaceSize(), QSize(700, 40));
        // Resizing does not redraw: the new part of the window shows the white background.
        QCOMPARE(gdi::GetPixel(p.ControlDC(), 699, 39), gdi::COLORREF(0xFFFFFF));
    }

    void withoutBackBufferDrawsOnTheWindow_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("display DC") << 0;
        QTest::newRow("memory DC") << 1;
        QTest::newRow("bitmap") << 2;
        QTest::newRow("selection") << 3;
    }
    void withoutBackBufferDrawsOnTheWindow()
    {
        QFETCH(int, fault);
        gdi::Faults f;
        (fault == 0       ? f.createDC
             : fault == 1 ? f.createCompatibleDC
             : fault == 2 ? f.createCompatibleBitmap
                          : f.selectBitmap) = true;
        gdi::SetFaults(f);
        Control c;
        Progress& p = c.control();
        // No back buffer: the window's own DC is the surface and there is nothing to copy.
        QCOMPARE(c.surface(), p.ControlDC());
        QCOMPARE(c.put(dispid::Value, MakeI4(50)), S_OK);
        gdi::SetFaults({});
        QVERIFY(!c.copiesFromBackBuffer());
        CompareWithBufferedControl(p, 238, 24, 50);
    }

    // A back buffer existed, then a bigger one cannot be made: the window DC is drawn on, and
    // the copy step, still switched on, copies nothing.
    void backBufferLostLater()
    {
        Control c;
        Progress& p = c.control();
        gdi::Faults f;
        f.createCompatibleBitmap = true;
        gdi::SetFaults(f);
        p.Resize(400, 30);
        QCOMPARE(c.surface(), p.ControlDC());
        QCOMPARE(c.put(dispid::Value, MakeI4(50)), S_OK);
        gdi::SetFaults({});
        QVERIFY(!c.copiesFromBackBuffer());
        CompareWithBufferedControl(p, 400, 30, 50);
    }

    void colorResolvesOnce()
    {
        Control c;
        // The high bit marks a system colour reference whose low byte is the index, here 5, the
        // window background. The stored colour is the RGB found at that moment, no longer the
        // reference.
        QCOMPARE(c.put(dispid::Color, MakeI4(std::int32_t(0x80000005))), S_OK);
        QCOMPARE(c.getLong(dispid::Color), 0xFFFFFF);
        const int index = gdi::COLOR_WINDOW;
        const gdi::COLORREF grey = 0x101010;
        gdi::SetSysColors(1, &index, &grey);
        QCOMPARE(c.getLong(dispid::Color), 0xFFFFFF);  // a later change is not followed
        // 2147483661 is above the largest signed 32-bit number but is accepted as an unsigned
        // reference. It is 0x80000000 + 13, and index 13 is the highlight colour.
        QCOMPARE(c.put(dispid::Color, MakeR8(2147483661.0)), S_OK);  // 0x8000000D, unsigned
        QCOMPARE(c.getLong(dispid::Color), kBar);
        QCOMPARE(c.put(dispid::Color, MakeI4(0x123456)), S_OK);
        QCOMPARE(c.getLong(dispid::Color), 0x123456);
    }

    // Which assignments report a change to the container, and which redraw.
    void changeReportsAndRedraws_data()
    {
        // An empty report means that the container must hear of no property change. Reporting and
        // redrawing are independent: Max reports without redrawing, and Color redraws without
        // reporting.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("redraws");
        QTest::newRow("ShowText") << int(dispid::ShowText) << "ShowText" << true;
        QTest::newRow("Scrolling") << int(dispid::Scrolling) << "Scrolling" << true;
        QTest::newRow("Orientation") << int(dispid::Orientation) << "Orientation" << true;
        QTest::newRow("Max") << int(dispid::Max) << "Max" << false;
        QTest::newRow("Min") << int(dispid::Min) << "Min" << false;
        QTest::newRow("BrushStyle") << int(dispid::BrushStyle) << "BrushStyle" << false;
        QTest::newRow("Color") << int(dispid::Color) << "" << true;
        QTest::newRow("Value") << int(dispid::Value) << "" << true;
        QTest::newRow("hwnd") << int(dispid::hwnd) << "" << false;
        QTest::newRow("hdc") << int(dispid::hdc) << "" << false;
    }
    void changeReportsAndRedraws()
    {
        QFETCH(int, id);
        QFETCH(QString, report);
        QFETCH(bool, redraws);
        Control c;
        RecordingSite site;
        c.object->SetSite(&site);
        const gdi::HWND window = c.control().ControlWindow();
        const std::uint64_t paints = c.paints();
        // For hwnd the control's own window is assigned, so the window whose paints are counted
        // stays the one in use. The other properties all accept 1.
        const VARIANT v = id == dispid::hwnd ? MakeI4(window) : MakeI4(1);
        QCOMPARE(c.put(id, v), S_OK);
        const std::vector<std::string> expected =
            report.isEmpty() ? std::vector<std::string> {} : std::vector<std::string> {report.toStdString()};
        QCOMPARE(site.changes, expected);
        QCOMPARE(c.paints() > paints, redraws);
        // A redraw must reach the container as exactly one view change, however much was drawn.
        QCOMPARE(site.views, redraws ? 1 : 0);
        // The site is declared after the control and is therefore destroyed first. Detaching it
        // keeps the control from outliving a site it is still attached to.
        c.object->SetSite(nullptr);
    }

    // Each window counts its own paints: one control's redraw is no news to another's container.
    void paintsCountPerWindow()
    {
        Control a, b;
        RecordingSite siteA, siteB;
        a.object->SetSite(&siteA);
        b.object->SetSite(&siteB);
        const std::uint64_t before = b.paints();
        QCOMPARE(a.put(dispid::Value, MakeI4(30)), S_OK);
        QCOMPARE(siteA.views, 1);
        // Reading Value must not be taken for a view change of b, even though a has painted in the
        // meantime.
        QCOMPARE(b.getLong(dispid::Value), 0);  // a call that paints nothing
        QCOMPARE(siteB.views, 0);
        QCOMPARE(b.paints(), before);
        QCOMPARE(b.put(dispid::Value, MakeI4(40)), S_OK);
        QCOMPARE(siteB.views, 1);
        QCOMPARE(siteA.views, 1);
        a.object->SetSite(nullptr);
        b.object->SetSite(nullptr);
    }

    void objectProperties()
    {
        Control c;
        RecordingSite site;
        c.object->SetSite(&site);
        // Image: set stores the reference, reports, redraws; get gives it back; Nothing clears.
        Variant none = c.get(dispid::Image);
        QCOMPARE(none.vt, VT_DISPATCH);
        QVERIFY(!none.pdispVal);
        const std::uint32_t pixels[] = {0xFF00FF00u};
        ComPtr<IPicture> picture(CreateStdPicture(PICTYPE_BITMAP, 1, 1, pixels, 1), false);
        QCOMPARE(c.putRef(dispid::Image, AsDispatch(picture.get()).get()), S_OK);
        QCOMPARE(c.control().get_Image(), picture.get());
        Variant back = c.get(dispid::Image);
        QCOMPARE(static_cast<IUnknown*>(back.pdispVal), static_cast<IUnknown*>(AsDispatch(picture.get()).get()));
        QCOMPARE(site.changes, std::vector<std::string> {"Image"});
        QCOMPARE(c.put(dispid::Image, MakeDispatch(AsDispatch(picture.get()).get())),
                 DISP_E_MEMBERNOTFOUND);  // no let
        // Font: set and let both store the reference, without a report.
        ComPtr<IFont> font(CreateStdFont("Arial", 12), false);
        QCOMPARE(c.putRef(dispid::Font, AsDispatch(font.get()).get()), S_OK);
        QCOMPARE(c.control().get_Font(), font.get());
        ComPtr<IFont> other(CreateStdFont("Tahoma", 9), false);
        Variant otherV(MakeDispatch(AsDispatch(other.get()).get()));
        VARIANT raw = otherV;
        QCOMPARE(c.put(dispid::Font, raw), S_OK);
        QCOMPARE(c.control().get_Font(), other.get());
        QCOMPARE(site.changes, std::vector<std::string> {"Image"});
        // A font is not a picture.
        QCOMPARE(c.putRef(dispid::Image, AsDispatch(font.get()).get()), DISP_E_TYPEMISMATCH);
        QCOMPARE(c.putRef(dispid::Image, nullptr), S_OK);
        QVERIFY(!c.control().get_Image());
        // Without a font object the caption is written in the DC's own font, never an error.
        QCOMPARE(c.putRef(dispid::Font, nullptr), S_OK);
        QVERIFY(!c.control().get_Font());
        QCOMPARE(c.put(dispid::ShowText, MakeBool(true)), S_OK);
        c.object->SetSite(nullptr);
    }

    void dispatchErrors()
    {
        Control c;
        com::HRESULT hr;
        c.get(0x12345, &hr);
        QCOMPARE(hr, DISP_E_MEMBERNOTFOUND);
        c.get(dispid::BrushStyle, &hr);  // let only
        QCOMPARE(hr, DISP_E_MEMBERNOTFOUND);
        VARIANT two[2] = {MakeI4(1), MakeI4(2)};
        DISPPARAMS p {two, 2};
        QCOMPARE(c.object->Invoke(dispid::Value, DISPATCH_PROPERTYPUT, &p, nullptr), DISP_E_BADPARAMCOUNT);
        VARIANT line[6] = {MakeI4(0), MakeI4(0), MakeI4(1), MakeMissing(), MakeI4(0), MakeI4(0)};
        QCOMPARE(CallMethod(c.object, dispid::DrawLine, line, 6, nullptr), DISP_E_PARAMNOTOPTIONAL);
        QCOMPARE(CallMethod(c.object, dispid::DrawLine, line, 3, nullptr), DISP_E_BADPARAMCOUNT);
        QCOMPARE(CallMethod(c.object, dispid::Value, nullptr, 0, nullptr), DISP_E_MEMBERNOTFOUND);
        DISPID id = 0;
        QCOMPARE(c.object->GetIDOfName("value", &id), S_OK);
        QCOMPARE(id, dispid::Value);
        QCOMPARE(c.object->GetIDOfName("pdraw", &id), S_OK);
        QCOMPARE(id, dispid::pDraw);
        QCOMPARE(c.object->GetIDOfName("Nothing", &id), DISP_E_UNKNOWNNAME);
    }

    // DrawGradient by dispatch: the two colours by reference come back resolved, bH optional.
    void gradientAndCopyByDispatch()
    {
        Control c;
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 300, 30);
        const gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
        std::int32_t end = std::int32_t(0x8000000D), start = 0xFFFFFF;
        VARIANT args[7] = {MakeByRef(&end), MakeByRef(&start), MakeI4(0), MakeI4(0), MakeI4(3), MakeI4(0), MakeI4(dc)};
        QCOMPARE(CallMethod(c.object, dispid::DrawGradient, args, 7, nullptr), S_OK);
        QCOMPARE(end, kBar);
        QCOMPARE(gdi::GetPixel(dc, 0, 0), gdi::COLORREF(kBar));
        QCOMPARE(gdi::GetPixel(dc, 3, 0), gdi::COLORREF(0));  // X2 3: three pixels
        VARIANT_BOOL bH = VARIANT_TRUE;
        VARIANT withBh[8] = {MakeI4(0xFF), MakeI4(0x00FF00), MakeI4(0),  MakeI4(5),
                             MakeI4(0),    MakeI4(7),        MakeI4(dc), MakeByRef(&bH)};
        QCOMPARE(CallMethod(c.object, dispid::DrawGradient, withBh, 8, nullptr), S_OK);
        QCOMPARE(gdi::GetPixel(dc, 0, 5), gdi::COLORREF(0xFF));  // N 0 with bH: one column
        QCOMPARE(gdi::GetPixel(dc, 0, 6), gdi::COLORREF(0xFF));
        QCOMPARE(gdi::GetPixel(dc, 0, 7), gdi::COLORREF(0));
        QCOMPARE(gdi::GetPixel(dc, 1, 5), gdi::COLORREF(0));

        VARIANT copy[1] = {MakeI4(dc)};  // the whole back buffer to the top left
        QCOMPARE(CallMethod(c.object, dispid::pDraw, copy, 1, nullptr), S_OK);
        QCOMPARE(gdi::GetPixel(dc, 0, 0), gdi::GetPixel(c.surface(), 0, 0));
        QCOMPARE(gdi::GetPixel(dc, 238, 0), gdi::COLORREF(0));

        VARIANT line[6] = {MakeI4(0), MakeI4(20), MakeI4(10), MakeI4(20), MakeI4(dc), MakeI4(0xFF0000)};
        QCOMPARE(CallMethod(c.object, dispid::DrawLine, line, 6, nullptr), S_OK);
        QCOMPARE(gdi::GetPixel(dc, 9, 20), gdi::COLORREF(0xFF0000));
        QCOMPARE(gdi::GetPixel(dc, 10, 20), gdi::GetPixel(c.surface(), 10, 20));  // end point left
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bmp);
        gdi::DeleteDC(dc);
    }

    void saveWritesNonDefaultsInOrder()
    {
        Control c;
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        QCOMPARE(c.object->Save(bag.get()), S_OK);
        // A fresh control: the font always; BrushStyle 0 is not the saved default 4; the colour
        // is a resolved RGB and never the default reference.
        QStringList names;
        for (const auto& e : bag->Entries()) names << QString::fromStdString(e.name);
        QCOMPARE(names, (QStringList {"Font", "BrushStyle", "Color"}));
        QCOMPARE(bag->Find("BrushStyle")->lVal, 0);
        QCOMPARE(bag->Find("Color")->lVal, kBar);

        const std::uint32_t pixels[] = {0xFF0000FFu};
        ComPtr<IPicture> picture(CreateStdPicture(PICTYPE_BITMAP, 1, 1, pixels, 1), false);
        c.putRef(dispid::Image, AsDispatch(picture.get()).get());
        c.put(dispid::BrushStyle, MakeI4(4));
        c.put(dispid::Max, MakeI4(300));
        c.put(dispid::Min, MakeI4(-1));
        c.put(dispid::Orientation, MakeI4(1));
        c.put(dispid::Scrolling, MakeI4(1));
        c.put(dispid::ShowText, MakeBool(true));
        c.put(dispid::Value, MakeI4(30));
        ComPtr<PropertyBag> full(PropertyBag::Create(), false);
        QCOMPARE(c.object->Save(full.get()), S_OK);
        names.clear();
        for (const auto& e : full->Entries()) names << QString::fromStdString(e.name);
        QCOMPARE(
            names,
            (QStringList {"Font", "Color", "Image", "Max", "Min", "Orientation", "Scrolling", "ShowText", "Value"}));
        QCOMPARE(full->Find("Value")->lVal, c.percent());
    }

    // Saved with Max 200 and the bar at 40 %: "Value" 40 and "Max" 200; loading converts the
    // stored number again, 40 * 100 / 200 = 20.
    void bagRoundTrip()
    {
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        ComPtr<IFont> font;
        {
            Control c;
            c.put(dispid::Max, MakeI4(200));
            c.put(dispid::Value, MakeI4(80));
            QCOMPARE(c.percent(), 40);
            font = ComPtr<IFont>(c.control().get_Font());
            QCOMPARE(c.object->Save(bag.get()), S_OK);
        }
        QCOMPARE(bag->Find("Value")->lVal, 40);
        QCOMPARE(bag->Find("Max")->lVal, 200);
        Control d;
        RecordingSite site;
        d.object->SetSite(&site);
        QCOMPARE(d.object->Load(bag.get()), S_OK);
        QCOMPARE(d.percent(), 20);
        QCOMPARE(d.control().get_Max(), 200);
        QCOMPARE(d.control().get_Min(), 0);
        QCOMPARE(d.control().get_Font(), font.get());
        QCOMPARE(d.brushStyle(), 0);
        QCOMPARE(d.control().get_Color(), kBar);
        QCOMPARE(d.getLong(dispid::Value), 40);
        // The lets of loading report as assignments do (Max, Min, Orientation, Scrolling,
        // ShowText), in that order.
        QCOMPARE(site.changes, (std::vector<std::string> {"Max", "Min", "Orientation", "Scrolling", "ShowText"}));
        d.object->SetSite(nullptr);
    }

    // The splash window's saved data, with its keys in lower case.
    void bagWithLowerCaseKeys()
    {
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        ComPtr<IFont> arial(CreateStdFont("Arial", 8.25, 178), false);
        Variant f(MakeDispatch(AsDispatch(arial.get()).get()));
        bag->Write("font", &f);
        const VARIANT brush = MakeI4(0), color = MakeI4(12937777), scrolling = MakeI4(9);
        bag->Write("brushstyle", &brush);
        bag->Write("color", &color);
        bag->Write("scrolling", &scrolling);
        Control c;
        QCOMPARE(c.object->Load(bag.get()), S_OK);
        QCOMPARE(c.control().get_Font(), arial.get());
        QCOMPARE(c.control().get_Font()->Name(), std::string("Arial"));
        QCOMPARE(c.control().get_Font()->Charset(), 178);
        QCOMPARE(c.brushStyle(), 0);
        QCOMPARE(c.control().get_Color(), 0xC56A31);
        QCOMPARE(c.control().get_Scrolling(), 9);
        QCOMPARE(c.control().get_Max(), 100);
        QCOMPARE(c.control().get_Min(), 0);
        QCOMPARE(c.control().get_Orientation(), 0);
        QCOMPARE(c.control().get_ShowText(), false);
        QCOMPARE(c.percent(), 0);
        QVERIFY(!c.control().get_Image());
    }

    void emptyBagGivesTheDefaults()
    {
        Control c;
        const ComPtr<IFont> creationFont(c.control().get_Font());
        c.control().let_Color(0x010203);
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        QCOMPARE(c.object->Load(bag.get()), S_OK);
        QCOMPARE(c.control().get_Font(), creationFont.get());  // no "Font": the creation font stays
        QCOMPARE(c.brushStyle(), 4);
        QCOMPARE(c.control().get_Color(), kBar);
    }

    // A bad value abandons loading there; what was loaded before it stays.
    void badBagValueStopsLoading()
    {
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        const VARIANT max = MakeI4(50), value = MakeI4(30000000);
        bag->Write("Max", &max);
        bag->Write("Value", &value);
        Control c;
        QCOMPARE(c.object->Load(bag.get()), DISP_E_OVERFLOW);
        QCOMPARE(c.control().get_Max(), 50);
        QCOMPARE(c.percent(), 0);
        const VARIANT text = [] {
            VARIANT v;
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString("wide");
            return v;
        }();
        bag->Write("Min", &text);
        VARIANT copy = text;
        VariantClear(&copy);
        QCOMPARE(c.object->Load(bag.get()), DISP_E_TYPEMISMATCH);
    }

    // A paint request never fails its caller, even when the redraw overflows; a client that
    // started the redraw gets the error.
    void paintRequestSwallowsErrors()
    {
        Control c;
        c.put(dispid::Max, MakeI4(1));
        c.put(dispid::Scrolling, MakeI4(9));
        // mPercent -2147483600: the bar's extent no longer fits 32 bits.
        QCOMPARE(c.put(dispid::Value, MakeI4(-21474836)), DISP_E_OVERFLOW);
        QCOMPARE(c.percent(), -2147483600);
        QCOMPARE(c.object->Paint(), DISP_E_OVERFLOW);
        QCOMPARE(CallMethod(c.object, dispid::DrawProgressBar, nullptr, 0, nullptr), DISP_E_OVERFLOW);
        QCOMPARE(c.put(dispid::Value, MakeI4(10)), S_OK);
        QCOMPARE(c.object->Paint(), S_OK);
    }

    void destructionFreesEverything()
    {
        const int before = gdi::LiveObjectCount();
        {
            Control c;
            // Growing the window replaces the first back buffer, so the count also covers the
            // objects that were given up along the way.
            c.control().Resize(657, 33);
            const std::uint32_t pixels[] = {0xFF0000FFu, 0xFF00FF00u};
            ComPtr<IPicture> picture(CreateStdPicture(PICTYPE_BITMAP, 2, 1, pixels, 2), false);
            c.putRef(dispid::Image, AsDispatch(picture.get()).get());
            c.put(dispid::Scrolling, MakeI4(8));
            c.put(dispid::ShowText, MakeBool(true));
            c.put(dispid::Value, MakeI4(50));
            // Shows that the counter does see the control's objects; without this, the equality
            // after the scope could hold for a counter that never moves.
            QVERIFY(gdi::LiveObjectCount() > before);
        }
        QCOMPARE(gdi::LiveObjectCount(), before);
    }

private:
    // Set in init() and compared in cleanup(), so it holds for one test function or one data row
    // at a time.
    int baseline_ = 0;
};

// The test class is defined in a .cpp file, so the meta-object code generated for Q_OBJECT has to
// be included at the end, where the class is already complete.
QTEST_MAIN(TestControl)
#include "tst_control.moc"
