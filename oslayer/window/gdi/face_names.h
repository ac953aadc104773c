// Face names the system asks for and the face of the CJK font each one gets.
// Any name not listed gets the half-width face, like the device's own
// fallback to its Chinese system font.
#pragma once

namespace oslayer::gdi {

enum class FaceKind { HalfWidth, Proportional };

struct FaceName {
    const wchar_t* name;
    FaceKind face;
};

inline constexpr FaceName kFaceNames[] = {
    {L"宋体", FaceKind::HalfWidth},
    {L"新宋体", FaceKind::HalfWidth},
    {L"SimSun", FaceKind::HalfWidth},
    {L"NSimSun", FaceKind::HalfWidth},
    {L"MS Shell Dlg", FaceKind::HalfWidth},
    {L"System", FaceKind::HalfWidth},
    {L"Courier", FaceKind::HalfWidth},
    {L"Courier New", FaceKind::HalfWidth},
    {L"Tahoma", FaceKind::Proportional},
    {L"Arial", FaceKind::Proportional},
    {L"Verdana", FaceKind::Proportional},
    {L"微软雅黑", FaceKind::Proportional},
    {L"Microsoft YaHei", FaceKind::Proportional},
};

}  // namespace oslayer::gdi
