// The plumbing under the control: variant conversions, identifiers, the property bag, the font
// object by dispatch, the class registry file.
#include "progres/com/com.h"
#include "progres/com/objects.h"
#include "progres/com/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace com;

namespace {

// The string is a fresh allocation and a plain VARIANT does not free it, so whoever takes the
// result must; toLong does so by storing it in a Variant.
VARIANT Text(const char* s)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

}  // namespace

// The slots share no state. QtTest runs toLong once for each row of toLong_data, matched by name,
// and a failing QCOMPARE or QVERIFY returns from the slot at once, so later lines may rely on the
// earlier checks.
class TestCom : public QObject {
    Q_OBJECT

private slots:
    // Conversions to a 32-bit integer: halves to even, overflow outside the range, numbers in
    // text, True as -1, by-reference values followed.
    void toLong_data()
    {
        QTest::addColumn<int>("kind");  // 0 R8, 1 text, 2 bool, 3 I2 by reference, 4 empty
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5") << 0 << 2.5 << "" << int(S_OK) << 2;
        QTest::newRow("-3.5") << 0 << -3.5 << "" << int(S_OK) << -4;
        QTest::newRow("2147483647.4") << 0 << 2147483647.4 << "" << int(S_OK) << 2147483647;
        // A tie whose even neighbour is 2147483648, one past the largest 32-bit value, so it
        // overflows, while .4 in the row above still rounds down into range.
        QTest::newRow("2147483647.5") << 0 << 2147483647.5 << "" << int(DISP_E_OVERFLOW) << 0;
        QTest::newRow("text 42") << 1 << 0.0 << " 42 " << int(S_OK) << 42;
        // Text goes through the same rounding as a double: the tie 4.5 goes to the even 4, where
        // rounding halves up would give 5.
        QTest::newRow("text 4.5") << 1 << 0.0 << "4.5" << int(S_OK) << 4;
        QTest::newRow("text word") << 1 << 0.0 << "forty" << int(DISP_E_TYPEMISMATCH) << 0;
        // Empty text is not a number and fails, unlike the empty variant of the last row, which
        // converts to 0.
        QTest::newRow("text empty") << 1 << 0.0 << "" << int(DISP_E_TYPEMISMATCH) << 0;
        QTest::newRow("True") << 2 << 1.0 << "" << int(S_OK) << -1;
        QTest::newRow("I2 by reference") << 3 << -7.0 << "" << int(S_OK) << -7;
        QTest::newRow("empty") << 4 << 0.0 << "" << int(S_OK) << 0;
    }
    void toLong()
    {
        QFETCH(int, kind);
        QFETCH(double, number);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(int, expected);
        Variant src;
        std::int16_t shortValue = std::int16_t(number);
        switch (kind) {
        // Assigning through the VARIANT part takes the maker's contents over as they are, without
        // a second copy; src then owns them.
        case 0: static_cast<VARIANT&>(src) = MakeR8(number); break;
        case 1: static_cast<VARIANT&>(src) = Text(text.toUtf8().constData()); break;
        case 2: static_cast<VARIANT&>(src) = MakeBool(number != 0); break;
        case 3:
            src.vt = VT_BYREF | VT_I2;
            // Only the address is stored, so shortValue is declared outside the switch and still
            // exists when the conversion follows the pointer.
            src.piVal = &shortValue;
            break;
        default: break;
        }
        Variant out;
        QCOMPARE(VariantChangeType(&out, &src, VT_I4), com::HRESULT(result));
        // Rows that expect a failure check the result code alone; their expected 0 is never
        // compared.
        if (SUCCEEDED(result)) {
            QCOMPARE(out.vt, VT_I4);
            QCOMPARE(out.lVal, expected);
        }
    }

    void otherConversions()
    {
        Variant out;
        // 40000 fits 32 bits but is above 32767, the largest 16-bit value.
        VARIANT big = MakeI4(40000);
        QCOMPARE(VariantChangeType(&out, &big, VT_I2), DISP_E_OVERFLOW);
        VARIANT zero = MakeI4(0);
        QCOMPARE(VariantChangeType(&out, &zero, VT_BOOL), S_OK);
        QCOMPARE(out.boolVal, VARIANT_FALSE);
        VARIANT n = MakeI4(-12);
        QCOMPARE(VariantChangeType(&out, &n, VT_BSTR), S_OK);
        QCOMPARE(QString(out.bstrVal), QString("-12"));
        VARIANT number = MakeI4(3);
        QCOMPARE(VariantChangeType(&out, &number, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        // An empty variant converts to a null object pointer, whereas the number 3 above is
        // refused as an object.
        Variant nothing;
        QCOMPARE(VariantChangeType(&out, &nothing, VT_UNKNOWN), S_OK);
        QVERIFY(!out.punkVal);
    }

    // An object in a variant is held: copies AddRef, clearing releases.
    void variantsOwnTheirObjects()
    {
        IFont* font = CreateStdFont("Arial", 10);
        IDispatch* d = nullptr;
        QCOMPARE(font->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
        font->Release();  // d holds it now
        {
            Variant a(MakeDispatch(d));
            VARIANT raw = a;  // the maker's reference, now owned by a
            // raw shares a's pointer without a reference of its own, so clearing it drops one
            // count. From d's 1, MakeDispatch makes 2, a's copy 3, this clear 2 and b 3, so the
            // AddRef below returns 4.
            VariantClear(&raw);
            Variant b = a;
            QCOMPARE(d->AddRef(), ULONG(4));  // d, a's copy, b
            d->Release();
        }
        // a and b have released theirs at the end of the block, so this is the last reference; any
        // other count means a leak or a double release.
        QCOMPARE(d->Release(), ULONG(0));
    }

    void guids()
    {
        com::GUID g;
        QVERIFY(GuidFromString("{C37D4249-C6A5-46A2-90F8-670E72475B24}", &g));
        QCOMPARE(g.Data1, 0xC37D4249u);
        QCOMPARE(g.Data4[7], std::uint8_t(0x24));
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters, plus the terminating zero.
        char text[39];
        GuidToString(g, text);
        QCOMPARE(QString(text), QString("{C37D4249-C6A5-46A2-90F8-670E72475B24}"));
        QVERIFY(GuidFromString("{c37d4249-c6a5-46a2-90f8-670e72475b24}", &g));
        // The braces are required, and in the next line a single character that is no hex digit
        // spoils the whole identifier.
        QVERIFY(!GuidFromString("C37D4249-C6A5-46A2-90F8-670E72475B24", &g));
        QVERIFY(!GuidFromString("{C37D4249-C6A5-46A2-90F8-670E72475B2G}", &g));
    }

    // Keys without regard to case; an entry written again keeps its place.
    void propertyBag()
    {
        // With false the pointer adopts the reference Create hands out instead of adding another.
        ComPtr<PropertyBag> bag(PropertyBag::Create(), false);
        const VARIANT a = MakeI4(1), b = MakeI4(2), c = MakeI4(3);
        bag->Write("Max", &a);
        bag->Write("Min", &b);
        bag->Write("MAX", &c);
        QCOMPARE(int(bag->Entries().size()), 2);
        // The third write changed the value of the first entry to 3 but kept its original
        // spelling.
        QCOMPARE(bag->Entries()[0].name, std::string("Max"));
        Variant v;
        QCOMPARE(bag->Read("max", &v), S_OK);
        QCOMPARE(v.lVal, 3);
        QCOMPARE(bag->Read("Value", &v), E_INVALIDARG);
        QVERIFY(!ComPtr<IFont>::query(static_cast<IPropertyBag*>(bag.get()), IID_IFont));
    }

    void fontByDispatch()
    {
        ComPtr<IFont> font(CreateStdFont(), false);
        auto d = ComPtr<IDispatch>::query(font.get(), IID_IDispatch);
        QVERIFY(d);
        DISPID id;
        QCOMPARE(d->GetIDOfName("charset", &id), S_OK);
        // Written through IDispatch and read back through IFont: both interfaces must reach the
        // same font object.
        QCOMPARE(PutProperty(d.get(), id, MakeI4(178)), S_OK);
        QCOMPARE(font->Charset(), 178);
        QCOMPARE(PutProperty(d.get(), 0, Text("Arial")), S_OK);  // Name; the text is copied
        QCOMPARE(font->Name(), std::string("Arial"));
        QCOMPARE(PutProperty(d.get(), 3, MakeBool(true)), S_OK);  // Bold
        // Bold has no separate state to check here; setting it shows up as weight 700.
        QCOMPARE(font->Weight(), 700);
        Variant size;
        QCOMPARE(GetProperty(d.get(), 2, &size), S_OK);
        QCOMPARE(size.dblVal, 8.25);
        QCOMPARE(GetProperty(d.get(), 99, &size), DISP_E_MEMBERNOTFOUND);
    }

    // The registry file: read, changed, written whole; keys and names without regard to case;
    // lines it does not know are dropped, never fatal.
    void classRegistryFile()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so save has to create it.
        const std::string path = (dir.path() + "/sub/classes.reg").toStdString();
        ClassRegistry reg;
        QVERIFY(reg.load(path));  // missing: empty
        QVERIFY(reg.keys().empty());
        reg.setValue("Vorlan1.Progress", "CLSID", "{X}");
        reg.setValue("CLSID\\{X}", "InprocServer32", "/a/libprogres.so");
        // The line break would split the entry in a file read line by line; the count of 1 after
        // reloading shows it was left out.
        reg.setValue("CLSID\\{X}", "Bad\nName", "dropped");
        QVERIFY(reg.save(path));
        ClassRegistry again;
        QVERIFY(again.load(path));
        QCOMPARE(again.value("vorlan1.progress", "clsid").value_or(""), std::string("{X}"));
        QCOMPARE(again.value("clsid\\{x}", "InprocServer32").value_or(""), std::string("/a/libprogres.so"));
        // Index 1 is the second key set, so this also relies on keys keeping their order through
        // the file.
        QCOMPARE(int(again.keys()[1].values.size()), 1);
        QVERIFY(again.removeKey("VORLAN1.PROGRESS"));
        // The first removal already took the key, so a second one reports that nothing was found.
        // Both act on memory only, as the file is not saved again.
        QVERIFY(!again.removeKey("Vorlan1.Progress"));

        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::Append));
        // Three cases at once: a line outside the format, a new key after it, and a value that
        // itself contains equals signs, which must be split at the first one only.
        f.write("garbage line\n[Key]\nname=value=with=equals\n");
        f.close();
        ClassRegistry odd;
        QVERIFY(odd.load(path));
        QCOMPARE(odd.value("Key", "name").value_or(""), std::string("value=with=equals"));
    }
};

QTEST_MAIN(TestCom)
#include "tst_com.moc"
