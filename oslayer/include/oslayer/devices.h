// The terminal's device services: stream drivers and their control codes,
// serial ports, the device manager, RAS dial-up, the wireless configuration
// service, NDIS queries, IP Helper, the Bluetooth stack, the GPS
// intermediate driver, power status and notifications, sound, the input
// panel and system information. Behind them sits the simulated hardware
// (devicesim.h). Stream drivers open with CreateFile by their names
// ("SCA1:", "COM7:", "SMFLASH") and close with CloseHandle.
#pragma once

#include "oslayer/com.h"
#include "oslayer/files.h"
#include "oslayer/types.h"

typedef ULONG* PULONG;

// ---- Errors the devices report ------------------------------------------

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif
#ifndef ERROR_DEV_NOT_EXIST
#define ERROR_DEV_NOT_EXIST 55L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif
#ifndef ERROR_DEVICE_IN_USE
#define ERROR_DEVICE_IN_USE 2404L
#endif
#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#endif
#ifndef ERROR_NOT_AUTHENTICATED
#define ERROR_NOT_AUTHENTICATED 1244L
#endif
#ifndef ERROR_SERVICE_NOT_ACTIVE
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#endif
#ifndef ERROR_OPERATION_ABORTED
#define ERROR_OPERATION_ABORTED 995L
#endif

// ---- Device I/O control ---------------------------------------------------

#define METHOD_BUFFERED 0u
#define FILE_ANY_ACCESS 0u
#define FILE_DEVICE_NETWORK 0x00000012u
#define FILE_DEVICE_SERIAL_PORT 0x0000001Bu
#define CTL_CODE(deviceType, function, method, access) \
    (((DWORD)(deviceType) << 16) | ((DWORD)(access) << 14) | ((DWORD)(function) << 2) | (DWORD)(method))

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped);

// Control codes of the terminal's own drivers.
#define IOCTL_MODULE_GET_POWER 16u          // out: DWORD 1 on, 0 off
#define IOCTL_MODULE_SET_POWER 17u          // in: DWORD 1 on, 0 off
#define IOCTL_BACKLIGHT_SET_BRIGHTNESS 33u  // "BKL1:", in: DWORD brightness
#define IOCTL_SCANNER_REGISTER_QUEUE 65u    // "SCA1:", in: DWORD queue handle, out: DWORD registration
#define IOCTL_SCANNER_UNREGISTER_QUEUE 66u  // "SCA1:", in: DWORD registration
#define IOCTL_SMFLASH_GET_DEVICEID 0xFF21u  // "SMFLASH", out: 32 bytes of ANSI text

// Scanner data message: byte 0 the barcode's length in bytes, byte 1 unused,
// the barcode (ANSI code page) from byte 2; at most 128 bytes.
#define SCANNER_MESSAGE_SIZE 128u

// ---- Device manager ---------------------------------------------------------

// Registers a stream driver instance "<prefix><index>:"; `info` is the
// driver's parameter block (PORTEMUPortParams for "btd.dll").
HANDLE RegisterDevice(LPCWSTR prefix, DWORD index, LPCWSTR library, DWORD_PTR info);
BOOL DeregisterDevice(HANDLE device);
BOOL DeactivateDevice(HANDLE device);

enum DeviceSearchType {
    DeviceSearchByLegacyName = 0,
    DeviceSearchByDeviceName = 1,
    DeviceSearchByBusName = 2,
    DeviceSearchByGuid = 3,
    DeviceSearchByParent = 4
};
#define DEVICENAMESIZE 6
struct DEVMGR_DEVICE_INFORMATION {
    DWORD dwSize;
    HANDLE hDevice;
    HANDLE hParentDevice;
    WCHAR szLegacyName[DEVICENAMESIZE + 1];
    WCHAR szDeviceKey[MAX_PATH];
    WCHAR szDeviceName[MAX_PATH];
    WCHAR szBusName[MAX_PATH];
};
typedef DEVMGR_DEVICE_INFORMATION* PDEVMGR_DEVICE_INFORMATION;
// Legacy names may hold '*' and '?'. The search ends with FindClose.
HANDLE FindFirstDevice(DeviceSearchType type, LPCVOID searchParam, PDEVMGR_DEVICE_INFORMATION info);
BOOL FindNextDevice(HANDLE search, PDEVMGR_DEVICE_INFORMATION info);

// ---- Serial ports -----------------------------------------------------------

#define CBR_110 110u
#define CBR_300 300u
#define CBR_600 600u
#define CBR_1200 1200u
#define CBR_2400 2400u
#define CBR_4800 4800u
#define CBR_9600 9600u
#define CBR_14400 14400u
#define CBR_19200 19200u
#define CBR_38400 38400u
#define CBR_56000 56000u
#define CBR_57600 57600u
#define CBR_115200 115200u
#define CBR_128000 128000u
#define CBR_256000 256000u

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
typedef DCB* LPDCB;

#define MAXDWORD 0xFFFFFFFFu
// Reads end when the buffer is full, when ReadIntervalTimeout passes between
// two bytes, or when Multiplier x bytes + Constant passes in all. An interval
// of MAXDWORD with both totals 0 returns at once with what is there.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};
typedef COMSTAT* LPCOMSTAT;

#define EV_RXCHAR 0x0001u
#define EV_RXFLAG 0x0002u
#define EV_TXEMPTY 0x0004u
#define EV_CTS 0x0008u
#define EV_DSR 0x0010u
#define EV_RLSD 0x0020u
#define EV_BREAK 0x0040u
#define EV_ERR 0x0080u
#define EV_RING 0x0100u

#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

#define SETXOFF 1u
#define SETXON 2u
#define SETRTS 3u
#define CLRRTS 4u
#define SETDTR 5u
#define CLRDTR 6u
#define SETBREAK 8u
#define CLRBREAK 9u

BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL PurgeComm(HANDLE port, DWORD flags);
// SetCommMask while a WaitCommEvent blocks makes that wait return TRUE with 0.
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped);
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
BOOL EscapeCommFunction(HANDLE port, DWORD function);

// ---- RAS dial-up --------------------------------------------------------------

struct HRASCONN__;
typedef HRASCONN__* HRASCONN;
typedef HRASCONN* LPHRASCONN;

#define RAS_MaxEntryName 20
#define RAS_MaxPhoneNumber 128
#define RAS_MaxCallbackNumber 48
#define RAS_MaxDeviceType 16
#define RAS_MaxDeviceName 128
#define UNLEN 256
#define PWLEN 256
#define DNLEN 15

struct RASDIALPARAMS {
    DWORD dwSize;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
    WCHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    WCHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    WCHAR szUserName[UNLEN + 1];
    WCHAR szPassword[PWLEN + 1];
    WCHAR szDomain[DNLEN + 1];
};
typedef RASDIALPARAMS* LPRASDIALPARAMS;

struct RASDIALEXTENSIONS {
    DWORD dwSize;
    DWORD dwfOptions;
    HWND hwndParent;
    ULONG_PTR reserved;
};
typedef RASDIALEXTENSIONS* LPRASDIALEXTENSIONS;

struct RASCONN {
    DWORD dwSize;
    HRASCONN hrasconn;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
};
typedef RASCONN* LPRASCONN;

enum RASCONNSTATE {
    RASCS_OpenPort = 0,
    RASCS_PortOpened,
    RASCS_ConnectDevice,
    RASCS_DeviceConnected,
    RASCS_AllDevicesConnected,
    RASCS_Authenticate,
    RASCS_AuthNotify,
    RASCS_AuthRetry,
    RASCS_AuthCallback,
    RASCS_AuthChangePassword,
    RASCS_AuthProject,
    RASCS_AuthLinkSpeed,
    RASCS_AuthAck,
    RASCS_ReAuthenticate,
    RASCS_Authenticated,
    RASCS_PrepareForCallback,
    RASCS_WaitForModemReset,
    RASCS_WaitForCallback,
    RASCS_Projected,
    RASCS_Interactive = 0x1000,
    RASCS_RetryAuthentication,
    RASCS_CallbackSetByCaller,
    RASCS_PasswordExpired,
    RASCS_Connected = 0x2000,
    RASCS_Disconnected
};

struct RASCONNSTATUS {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
};
typedef RASCONNSTATUS* LPRASCONNSTATUS;

struct RASENTRYNAME {
    DWORD dwSize;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
};
typedef RASENTRYNAME* LPRASENTRYNAME;

// Dial progress reaches a window as this message: wParam the RASCONNSTATE,
// lParam the error (0 while all goes well).
#define WM_RASDIALEVENT 0xCCCDu
#define RASDIAL_NOTIFIER_HWND 0xFFFFFFFFu

#define ERROR_PORT_ALREADY_OPEN 602L
#define ERROR_BUFFER_TOO_SMALL 603L
#define ERROR_CANNOT_FIND_PHONEBOOK_ENTRY 623L
#define ERROR_INVALID_SIZE 632L
#define ERROR_PORT_NOT_AVAILABLE 633L
#define ERROR_NO_CONNECTION 668L
#define ERROR_NO_ANSWER 678L
#define ERROR_NO_CARRIER 679L
#define ERROR_AUTHENTICATION_FAILURE 691L

// Dials `params->szEntryName`. With RASDIAL_NOTIFIER_HWND and a window as
// `notifier` the call returns at once and progress arrives as
// WM_RASDIALEVENT; without a notifier it returns when the dial ends.
DWORD RasDial(LPRASDIALEXTENSIONS extensions, LPCWSTR phoneBook, LPRASDIALPARAMS params, DWORD notifierType,
              LPVOID notifier, LPHRASCONN connection);
DWORD RasHangUp(HRASCONN connection);
// ERROR_INVALID_HANDLE once a hung-up connection has gone.
DWORD RasGetConnectStatus(HRASCONN connection, LPRASCONNSTATUS status);
DWORD RasEnumConnections(LPRASCONN connections, LPDWORD cb, LPDWORD count);
DWORD RasEnumEntries(LPWSTR reserved, LPWSTR phoneBook, LPRASENTRYNAME entries, LPDWORD cb, LPDWORD count);
// Fills phone number and the stored credentials of the entry named in params.
DWORD RasGetEntryDialParams(LPCWSTR phoneBook, LPRASDIALPARAMS params, LPBOOL passwordStored);

// ---- Local memory (what services hand out for LocalFree) -------------------

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
typedef HANDLE HLOCAL;
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);

// ---- Wireless Zero Config ----------------------------------------------------

struct RAW_DATA {
    DWORD dwDataLen;
    LPBYTE pData;
};
struct INTF_KEY_ENTRY {
    LPWSTR wszGuid;
};
typedef INTF_KEY_ENTRY* PINTF_KEY_ENTRY;
struct INTFS_KEY_TABLE {
    DWORD dwNumIntfs;
    PINTF_KEY_ENTRY pIntfs;  // one LocalAlloc block, names included
};
typedef INTFS_KEY_TABLE* PINTFS_KEY_TABLE;
struct INTF_ENTRY {
    LPWSTR wszGuid;
    LPWSTR wszDescr;
    ULONG ulMediaState;
    ULONG ulMediaType;
    ULONG ulPhysicalMediaType;
    INT nInfraMode;
    INT nAuthMode;
    INT nWepStatus;
    DWORD dwCtlFlags;
    DWORD dwCapabilities;
    RAW_DATA rdSSID;
    RAW_DATA rdBSSID;
    RAW_DATA rdBSSIDList;
    RAW_DATA rdStSSIDList;
    RAW_DATA rdCtrlData;
};
typedef INTF_ENTRY* PINTF_ENTRY;
#define INTF_ALL 0xFFFFFFFFu

// Lists the wireless interfaces (only while the WLAN module is powered).
DWORD WZCEnumInterfaces(LPWSTR server, PINTFS_KEY_TABLE interfaces);
// Asks the service to refresh the interface named by entry->wszGuid.
DWORD WZCRefreshInterface(LPWSTR server, DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags);

// ---- NDIS user-mode I/O ("UIO1:") ---------------------------------------------

typedef ULONG NDIS_OID;
#define OID_802_11_RSSI 0x0D010206u
#define NDISUIO_DEVICE_NAME L"UIO1:"
#define IOCTL_NDISUIO_QUERY_OID_VALUE CTL_CODE(FILE_DEVICE_NETWORK, 0x201, METHOD_BUFFERED, FILE_ANY_ACCESS)
typedef LONG NDIS_802_11_RSSI;
struct NDISUIO_QUERY_OID {
    NDIS_OID Oid;
    WCHAR* ptcDeviceName;
    BYTE Data[sizeof(ULONG)];
};
typedef NDISUIO_QUERY_OID* PNDISUIO_QUERY_OID;

// ---- IP Helper -----------------------------------------------------------------

typedef ULONG IPAddr;  // network byte order
struct MIB_IPFORWARDROW {
    DWORD dwForwardDest;
    DWORD dwForwardMask;
    DWORD dwForwardPolicy;
    DWORD dwForwardNextHop;
    DWORD dwForwardIfIndex;
    DWORD dwForwardType;
    DWORD dwForwardProto;
    DWORD dwForwardAge;
    DWORD dwForwardNextHopAS;
    DWORD dwForwardMetric1;
    DWORD dwForwardMetric2;
    DWORD dwForwardMetric3;
    DWORD dwForwardMetric4;
    DWORD dwForwardMetric5;
};
typedef MIB_IPFORWARDROW* PMIB_IPFORWARDROW;
struct MIB_IPFORWARDTABLE {
    DWORD dwNumEntries;
    MIB_IPFORWARDROW table[1];
};
typedef MIB_IPFORWARDTABLE* PMIB_IPFORWARDTABLE;
// ERROR_INSUFFICIENT_BUFFER with the needed size when the table does not fit.
DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order);

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};
typedef IP_OPTION_INFORMATION* PIP_OPTION_INFORMATION;
struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime;
    USHORT DataSize;
    USHORT Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};
typedef ICMP_ECHO_REPLY* PICMP_ECHO_REPLY;
#define IP_SUCCESS 0u
#define IP_BUF_TOO_SMALL 11001u
#define IP_REQ_TIMED_OUT 11010u

HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE icmp);
// One echo; the reply buffer must hold an ICMP_ECHO_REPLY and the data.
// Only loopback targets can answer; the rest time out.
DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);

// ---- Bluetooth -------------------------------------------------------------------

typedef ULONGLONG BT_ADDR;  // 48 bits: NAP (16) high, SAP (32) low
typedef BT_ADDR* PBT_ADDR;
#define AF_BTH 32
#define NS_BTH 16
#define SOCKET_ERROR (-1)
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAENETDOWN 10050
#define WSAENOMORE 10102
#define WSA_E_NO_MORE 10110
#define WSASERVICE_NOT_FOUND 10108

#define LUP_DEEP 0x0001u
#define LUP_CONTAINERS 0x0002u
#define LUP_RETURN_NAME 0x0010u
#define LUP_RETURN_TYPE 0x0020u
#define LUP_RETURN_ADDR 0x0100u
#define LUP_RETURN_BLOB 0x0200u
#define LUP_FLUSHCACHE 0x1000u

struct SOCKADDR {
    USHORT sa_family;
    CHAR sa_data[14];
};
typedef SOCKADDR* LPSOCKADDR;
struct SOCKADDR_BTH {
    USHORT addressFamily;
    BT_ADDR btAddr;
    GUID serviceClassId;
    ULONG port;
};
struct SOCKET_ADDRESS {
    LPSOCKADDR lpSockaddr;  // a SOCKADDR_BTH for Bluetooth
    INT iSockaddrLength;
};
struct CSADDR_INFO {
    SOCKET_ADDRESS LocalAddr;
    SOCKET_ADDRESS RemoteAddr;
    INT iSocketType;
    INT iProtocol;
};
typedef CSADDR_INFO* LPCSADDR_INFO;
struct BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
};
typedef BLOB* LPBLOB;
struct WSAQUERYSET {
    DWORD dwSize;
    LPWSTR lpszServiceInstanceName;  // the device name
    LPGUID lpServiceClassId;
    void* lpVersion;
    LPWSTR lpszComment;
    DWORD dwNameSpace;
    LPGUID lpNSProviderId;
    LPWSTR lpszContext;
    DWORD dwNumberOfProtocols;
    void* lpafpProtocols;
    LPWSTR lpszQueryString;
    DWORD dwNumberOfCsAddrs;
    LPCSADDR_INFO lpcsaBuffer;
    DWORD dwOutputFlags;
    LPBLOB lpBlob;
};
typedef WSAQUERYSET* LPWSAQUERYSET;

int WSAGetLastError();
// A device inquiry (NS_BTH with LUP_CONTAINERS); needs the radio on.
INT WSALookupServiceBegin(LPWSAQUERYSET restrictions, DWORD flags, LPHANDLE lookup);
// One device per call into `results` (WSAEFAULT with the needed length when
// it does not fit); WSA_E_NO_MORE after the last.
INT WSALookupServiceNext(HANDLE lookup, DWORD flags, LPDWORD bufferLength, LPWSAQUERYSET results);
INT WSALookupServiceEnd(HANDLE lookup);

int BthPairRequest(BT_ADDR* address, int pinLength, unsigned char* pin);
int BthRevokeLinkKey(BT_ADDR* address);
int BthRevokePIN(BT_ADDR* address);

// Parameters of a Bluetooth serial port ("btd.dll" under RegisterDevice).
struct PORTEMUPortParams {
    int channel;
    int flocal;  // 0: client port to `device`
    BT_ADDR device;
    int imtu;
    int iminmtu;
    int imaxmtu;
    int isendquota;
    int irecvquota;
    GUID uuidService;
    unsigned int uiportflags;
};
// Asks a Bluetooth serial port for its remote device; out: BT_ADDR.
#define IOCTL_BLUETOOTH_GET_PEER_DEVICE CTL_CODE(FILE_DEVICE_SERIAL_PORT, 0x0802, METHOD_BUFFERED, FILE_ANY_ACCESS)

// ---- GPS intermediate driver ---------------------------------------------------------

#define GPS_VERSION_1 1u
#define GPS_MAX_SATELLITES 12
#define GPS_VALID_UTC_TIME 0x00000001u
#define GPS_VALID_LATITUDE 0x00000002u
#define GPS_VALID_LONGITUDE 0x00000004u
#define GPS_VALID_SPEED 0x00000008u
#define GPS_VALID_HEADING 0x00000010u
#define GPS_VALID_MAGNETIC_VARIATION 0x00000020u
#define GPS_VALID_ALTITUDE_WRT_SEA_LEVEL 0x00000040u
#define GPS_VALID_ALTITUDE_WRT_ELLIPSOID 0x00000080u
#define GPS_VALID_POSITION_DILUTION_OF_PRECISION 0x00000100u
#define GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION 0x00000200u
#define GPS_VALID_VERTICAL_DILUTION_OF_PRECISION 0x00000400u
#define GPS_VALID_SATELLITE_COUNT 0x00000800u
#define GPS_VALID_SATELLITES_USED_PRNS 0x00001000u
#define GPS_VALID_SATELLITES_IN_VIEW 0x00002000u
#define GPS_VALID_SATELLITES_IN_VIEW_PRNS 0x00004000u
#define GPS_VALID_SATELLITES_IN_VIEW_ELEVATION 0x00008000u
#define GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH 0x00010000u
#define GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO 0x00020000u

enum GPS_FIX_QUALITY { GPS_FIX_QUALITY_UNKNOWN = 0, GPS_FIX_QUALITY_GPS, GPS_FIX_QUALITY_DGPS };
enum GPS_FIX_TYPE { GPS_FIX_UNKNOWN = 0, GPS_FIX_2D, GPS_FIX_3D };
enum GPS_FIX_SELECTION { GPS_FIX_SELECTION_UNKNOWN = 0, GPS_FIX_SELECTION_AUTO, GPS_FIX_SELECTION_MANUAL };

// Version 1, 344 bytes.
struct GPS_POSITION {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwValidFields;
    DWORD dwFlags;
    SYSTEMTIME stUTCTime;
    double dblLatitude;
    double dblLongitude;
    float flSpeed;
    float flHeading;
    double dblMagneticVariation;
    float flAltitudeWRTSeaLevel;
    float flAltitudeWRTEllipsoid;
    GPS_FIX_QUALITY FixQuality;
    GPS_FIX_TYPE FixType;
    GPS_FIX_SELECTION SelectionType;
    float flPositionDilutionOfPrecision;
    float flHorizontalDilutionOfPrecision;
    float flVerticalDilutionOfPrecision;
    DWORD dwSatelliteCount;
    DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
    DWORD dwSatellitesInView;
    DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};
typedef GPS_POSITION* PGPS_POSITION;
static_assert(sizeof(GPS_POSITION) == 344, "GPS_POSITION is the published version-1 record");

HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, const WCHAR* deviceName, DWORD flags);
// Fields older than maximumAge (ms) are left out of dwValidFields.
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAge, DWORD flags);
DWORD GPSCloseDevice(HANDLE device);

// ---- Power ----------------------------------------------------------------------------

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

struct SYSTEM_POWER_STATUS_EX {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
};
typedef SYSTEM_POWER_STATUS_EX* PSYSTEM_POWER_STATUS_EX;
struct SYSTEM_POWER_STATUS_EX2 {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
    DWORD BatteryVoltage;
    DWORD BatteryCurrent;
    DWORD BatteryAverageCurrent;
    DWORD BatteryAverageInterval;
    DWORD BatterymAHourConsumed;
    DWORD BatteryTemperature;
    DWORD BackupBatteryVoltage;
    BYTE BatteryChemistry;
};
typedef SYSTEM_POWER_STATUS_EX2* PSYSTEM_POWER_STATUS_EX2;

#define PBT_TRANSITION 0x00000001u
#define PBT_RESUME 0x00000002u
#define PBT_POWERSTATUSCHANGE 0x00000004u
#define PBT_POWERINFOCHANGE 0x00000008u
#define POWER_NOTIFY_ALL 0xFFFFFFFFu

// A notice in the queue: the header, then for PBT_POWERINFOCHANGE a
// POWER_BROADCAST_POWER_INFO as the data.
struct POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
};
typedef POWER_BROADCAST* PPOWER_BROADCAST;
struct POWER_BROADCAST_POWER_INFO {
    DWORD dwNumLevels;
    DWORD dwBatteryLifeTime;
    DWORD dwBatteryFullLifeTime;
    DWORD dwBackupBatteryLifeTime;
    DWORD dwBackupBatteryFullLifeTime;
    BYTE bACLineStatus;
    BYTE bBatteryFlag;
    BYTE bBatteryLifePercent;
    BYTE bBackupBatteryFlag;
    BYTE bBackupBatteryLifePercent;
};
typedef POWER_BROADCAST_POWER_INFO* PPOWER_BROADCAST_POWER_INFO;
// Bytes of one PBT_POWERINFOCHANGE notice.
#define POWER_INFO_NOTICE_SIZE (offsetof(POWER_BROADCAST, SystemPowerState) + sizeof(POWER_BROADCAST_POWER_INFO))

// The queue is the read end of a CE message queue; the current state is
// queued at once and again at every change.
HANDLE RequestPowerNotifications(HANDLE msgQueue, DWORD flags);
BOOL StopPowerNotifications(HANDLE notifications);

// ---- Sound (recorded, not played) -----------------------------------------------------

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;
typedef UINT MMRESULT;
#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_NODRIVER 6u

// A resource sound is named by its id (a pointer value below 0x10000) in
// `module`. A null sound stops the one that plays.
BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags);
BOOL sndPlaySound(LPCWSTR sound, UINT flags);
// Device 0 (or a null handle) is the terminal's one wave output.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
UINT waveOutGetNumDevs();
// Applies HKEY_CURRENT_USER "ControlPanel\Volume" "Volume" to the output.
void AudioUpdateFromRegistry();

// ---- Input panel and input methods ------------------------------------------------------
// Also found by name in "Coredll.dll" (GetProcAddress), hence C names.

#define SIPF_OFF 0x00000000u
#define SIPF_ON 0x00000001u
#define SIPF_DOCKED 0x00000002u
#define SIPF_LOCKED 0x00000004u

struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};
typedef SIPINFO* PSIPINFO;
struct IMENUMINFO {
    WCHAR szName[MAX_PATH];
    CLSID clsid;
};
typedef IMENUMINFO* PIMENUMINFO;
// Returns non-zero to go on with the next input method.
typedef int (*IMENUMPROC)(IMENUMINFO* info);

extern "C" {
BOOL SipShowIM(DWORD flags);
BOOL SipGetInfo(SIPINFO* info);
BOOL SipSetInfo(SIPINFO* info);
// Number of input methods enumerated.
int SipEnumIM(IMENUMPROC proc);
BOOL SipGetCurrentIM(CLSID* clsid);
BOOL SipSetCurrentIM(CLSID* clsid);
BOOL SipSetDefaultRect(RECT* rect);
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update);
// Bytes written, 0 on failure.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update);
}

// ---- System information -----------------------------------------------------------------

#define SPI_SETWORKAREA 47u
#define SPI_GETWORKAREA 48u
#define SPIF_SENDCHANGE 0x0002u
#define SPI_GETPLATFORMTYPE 257u
// SPI_GETPLATFORMTYPE: `uiParam` is the buffer size in bytes; the type
// text (zero-terminated) must fit it, else ERROR_INSUFFICIENT_BUFFER.
// SPI_SETWORKAREA with a RECT (null: the whole screen) and SPI_GETWORKAREA:
// the work area of this process, the whole screen until set.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// Kernel control codes of the terminal: 16 with the DWORD input 2 reads the
// keyboard mode (0, 1 or 2; Caps Lock on in mode 2) as a DWORD.
#define IOCTL_KBD_GET_MODE 16u
#define KBD_MODE_QUERY 2u
BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned);
// The keyboard driver takes a new mode from this auto-reset event: event
// data = mode + 0x10000.
#define SET_KEYBOARD_MODE_EVENT L"_SET_KEYBD_"

// The power manager's user-activity events (manual reset): exactly one is
// set, "Active" while the user works the terminal.
#define USER_ACTIVITY_ACTIVE_EVENT L"PowerManager/UserActivity_Active"
#define USER_ACTIVITY_INACTIVE_EVENT L"PowerManager/UserActivity_Inactive"
