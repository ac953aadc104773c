// Label barcode parsing of CDazovari, driven by the form table.
#include <cstring>
#include <cwchar>
#include <string>

#include "CDazovari.h"
#include "LabelForms.h"

using namespace general::label;

namespace {

size_t Length(const char* s) { return std::strlen(s); }
size_t Length(const wchar_t* s) { return std::wcslen(s); }

// Copies exactly count characters without looking for a terminator, so the caller must know that
// the source holds that many.
template <class Ch>
Ch* NewText(const Ch* from, size_t count) {
    Ch* out = new Ch[count + 1];
    for (size_t i = 0; i < count; ++i) out[i] = from[i];
    out[count] = Ch(0);
    return out;
}

template <class Ch>
bool AllDigits(const Ch* p, int count) {
    for (int i = 0; i < count; ++i)
        if (p[i] < Ch('0') || p[i] > Ch('9')) return false;
    return true;
}

// atoi of a fixed field: leading blanks, then the leading digits.
template <class Ch>
long FieldNumber(const Ch* p, int count) {
    int i = 0;
    while (i < count && p[i] == Ch(' ')) ++i;
    long value = 0;
    for (; i < count && p[i] >= Ch('0') && p[i] <= Ch('9'); ++i) value = value * 10 + (p[i] - Ch('0'));
    return value;
}

// Picks the first table row that agrees on first letter, total length and character width, so the
// order of rows matters if two could match. Later code indexes the label by the row's offsets
// without further checks and relies on this exact length match.
template <class Ch>
const LabelForm* FindForm(const Ch* label, bool wide) {
    if (!label) return nullptr;
    size_t length = Length(label);
    Lead lead = (label[0] == Ch('B') || label[0] == Ch('C')) ? Lead::BorC : Lead::Other;
    for (const LabelForm& form : kLabelForms) {
        if (form.lead != lead || static_cast<size_t>(form.length) != length) continue;
        // A row can be limited to one width: wide calls skip NarrowOnly rows and narrow calls skip
        // WideOnly rows. Rows with another value serve both.
        if (form.forms == (wide ? Forms::NarrowOnly : Forms::WideOnly)) continue;
        return &form;
    }
    return nullptr;
}

template <class Ch>
int WayBill(const Ch* label, Ch*& out, bool wide) {
    // Cleared before any check, so on failure the caller finds null rather than an old pointer. A
    // buffer the caller still holds there must be released first.
    out = nullptr;
    const LabelForm* form = FindForm(label, wide);
    if (!form) return 0;
    int count = form->waybillLength;
    // In these forms the number is cut to waybillLength just for sequence 1. A field "0001" gives
    // the short number, while "0002" keeps the whole label.
    if (form->waybillBySeq && FieldNumber(label + form->seqStart, 4) != 1) count = form->length;
    out = NewText(label, static_cast<size_t>(count));
    return 1;
}

template <class Ch>
int Seq(const Ch* label, Ch*& out, bool wide) {
    out = nullptr;
    const LabelForm* form = FindForm(label, wide);
    // kNoSeq and kFixedSeq are markers, not offsets, so both are handled before seqStart is added
    // to the label.
    if (!form || form->seqStart == kNoSeq) return 0;
    if (form->seqStart == kFixedSeq) {
        static const Ch fixed[] = {Ch('0'), Ch('0'), Ch('0'), Ch('1'), Ch(0)};
        out = NewText(fixed, 4);
    } else {
        out = NewText(label + form->seqStart, 4);
    }
    return 1;
}

// Looks up a long form by length alone. The label must not be null, which Weight and Dept check
// before calling.
template <class Ch>
const LongForm* FindLong(const Ch* label) {
    size_t length = Length(label);
    for (const LongForm& form : kLongForms)
        if (static_cast<size_t>(form.length) == length) return &form;
    return nullptr;
}

// The weight is three digits counted in thousandths, so "250" gives 0.25. notDigitsResult is
// returned when the field holds anything else: 1 from the narrow overload and 0 from the wide one,
// with the weight left at 0.
template <class Ch>
int Weight(const Ch* label, double& weight, int notDigitsResult) {
    weight = 0;
    if (!label) return 0;
    // A short label carries no weight field but still counts as success, so a result of 1 with
    // weight 0 is normal.
    if (Length(label) == static_cast<size_t>(kShortForm)) return 1;
    const LongForm* form = FindLong(label);
    if (!form) return 0;
    const Ch* field = label + form->weightStart;
    if (!AllDigits(field, 3)) return notDigitsResult;
    weight = static_cast<double>(FieldNumber(field, 3)) * 0.001;
    return 1;
}

int Dept(const wchar_t* label, wchar_t*& out, bool finalOut) {
    out = nullptr;
    if (!label) return 0;
    // A short label succeeds with out still null, so callers must check the pointer as well as the
    // result.
    if (std::wcslen(label) == static_cast<size_t>(kShortForm)) return 1;
    const LongForm* form = FindLong(label);
    if (!form) return 0;
    // The final-out department is a field of three characters and the destination one of four,
    // each copied from its own offset in the form.
    out = finalOut ? NewText(label + form->finalOutStart, 3) : NewText(label + form->destStart, 4);
    return 1;
}

}  // namespace

int CDazovari::GetWayBillNo(const char* label, char*& waybill) { return WayBill(label, waybill, false); }
int CDazovari::GetWayBillNo(const wchar_t* label, wchar_t*& waybill) { return WayBill(label, waybill, true); }
int CDazovari::GetSEQ(const char* label, char*& seq) { return Seq(label, seq, false); }
int CDazovari::GetSEQ(const wchar_t* label, wchar_t*& seq) { return Seq(label, seq, true); }
int CDazovari::GetWeight(const char* label, double& weight) { return Weight(label, weight, 1); }
int CDazovari::GetWeight(const wchar_t* label, double& weight) { return Weight(label, weight, 0); }
int CDazovari::GetFinalOutDept(const wchar_t* label, wchar_t*& dept) { return Dept(label, dept, true); }
int CDazovari::GetDestinationDept(const wchar_t* label, wchar_t*& dept) { return Dept(label, dept, false); }
