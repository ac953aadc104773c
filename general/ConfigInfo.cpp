/*
 * Builds table rows; the key form passes a null text cache and the integer -1, which both mean
 * "not read yet".
 */
#include "ConfigInfo.h"

ConfigInfo::ConfigInfo(const ConfigKey& k)
    : ConfigInfo(k.id, k.section, k.key, nullptr, k.strDefault, -1, k.intDefault, k.intMin, k.intMax, k.strLength,
                 k.valueType) {}

// Null texts become empty strings, since std::wstring cannot be built from null. The strValue
// pointer is stored as given.
ConfigInfo::ConfigInfo(int id_, const wchar_t* section_, const wchar_t* key_, wchar_t* strValue_,
                       const wchar_t* strDefault_, int intValue_, int intDefault_, int intMin_, int intMax_,
                       int strLength_, int valueType_)
    : id(id_),
      section(section_ ? section_ : L""),
      key(key_ ? key_ : L""),
      strValue(strValue_),
      strDefault(strDefault_ ? strDefault_ : L""),
      intValue(intValue_),
      intDefault(intDefault_),
      intMin(intMin_),
      intMax(intMax_),
      strLength(strLength_),
      valueType(valueType_) {}
