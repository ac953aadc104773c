// The label barcode forms, by first character and length (positions from 0).
#pragma once

namespace general::label {

enum class Lead { BorC, Other };
// Which overload of the parsers knows the form.
enum class Forms { Both, NarrowOnly, WideOnly };

// seqStart: kFixedSeq means the sequence "0001", kNoSeq means none.
inline constexpr int kFixedSeq = -1;
inline constexpr int kNoSeq = -2;

struct LabelForm {
    Lead lead;
    int length;
    Forms forms;
    int waybillLength;  // characters from 0
    int seqStart;       // four characters
    // Narrow 14: the waybill is the first 10 characters only when the
    // sequence reads as 1, else the whole label.
    bool waybillBySeq;
};

inline constexpr LabelForm kLabelForms[] = {
    {Lead::BorC, 14, Forms::Both, 10, kFixedSeq, false},
    {Lead::BorC, 16, Forms::Both, 12, kFixedSeq, false},
    {Lead::BorC, 18, Forms::Both, 14, kFixedSeq, false},
    {Lead::Other, 12, Forms::Both, 8, 8, false},
    {Lead::Other, 16, Forms::Both, 8, 8, false},
    {Lead::Other, 22, Forms::Both, 8, 8, false},
    {Lead::Other, 13, Forms::Both, 9, 9, false},
    {Lead::Other, 17, Forms::Both, 9, 9, false},
    {Lead::Other, 23, Forms::Both, 9, 9, false},
    {Lead::Other, 14, Forms::NarrowOnly, 10, 10, true},
    {Lead::Other, 14, Forms::WideOnly, 10, kNoSeq, false},
    {Lead::Other, 18, Forms::NarrowOnly, 10, 10, false},
};

// Weight and department fields of the two long forms.
struct LongForm {
    int length;
    int weightStart;     // three digits, grams
    int finalOutStart;   // three characters
    int destStart;       // four characters
};

inline constexpr LongForm kLongForms[] = {
    {22, 12, 15, 18},
    {23, 13, 16, 19},
};

// Length whose label carries no weight or departments, yet parses.
inline constexpr int kShortForm = 13;

}  // namespace general::label
