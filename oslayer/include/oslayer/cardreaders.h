// CardReaders, the payment terminal's card readers: the contact chip slot,
// the contactless field and the magnetic-stripe head. Cards are simulated at
// the APDU level from card fixture files (see CardFixture below); tests and
// terminalctl insert, tap and remove them.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct APDU_SEND {
    uint8_t Command[4];  // CLA INS P1 P2
    uint16_t Lc;
    uint8_t DataIn[512];
    uint16_t Le;
};
struct APDU_RESP {
    uint16_t LenOut;
    uint8_t DataOut[512];
    uint8_t SWA;
    uint8_t SWB;
};
#pragma pack(pop)

#define READER_ERR_NOCARD (-2101)
#define READER_ERR_NOTRESET (-2102)
#define READER_ERR_PARAM (-2103)
#define READER_ERR_PRESENT (-2104)

// Contact slot (slot 1; slot 0 names the card being processed, contact or
// contactless). 0 means success or, for Icc_Detect, a card in the slot.
int Icc_Detect(int slot);
int Icc_Reset(int slot, int voltage, unsigned char* atr);
int Icc_Close(int slot);
int Icc_Command(int slot, APDU_SEND* command, APDU_RESP* response);

// Contactless field. Picc_Check gives 0 while a card or a phone is in the
// field (and activates it); Picc_Remove halts the card and gives 0 once
// the field is empty, READER_ERR_PRESENT while the card is still held there.
int Picc_Open();
int Picc_Close();
int Picc_Check(char type, unsigned char* uid, unsigned char* info);
int Picc_Reset();
int Picc_Command(APDU_SEND* command, APDU_RESP* response);
int Picc_Remove();

namespace oslayer::payment {

// A test card read from a fixture file: lines "directive arguments", '#'
// starts a comment, values in hex.
//   atr HEX                 answer to reset
//   select AID HEX          FCI returned by SELECT of that AID (9000 added)
//   selectsw AID SW         SELECT of that AID ends with that status only
//   pse HEX|SW              answer to SELECT of the payment system directory
//   gpo HEX                 answer to GET PROCESSING OPTIONS
//   record SFI NUMBER HEX   answer to READ RECORD
//   data TAG HEX            value returned by GET DATA of the tag
//   pin DIGITS              offline PIN, three tries
//   ac1 TC|ARQC|AAC         the card's first GENERATE AC decision
//   ac2 TC|AAC              second GENERATE AC: AAC refuses whatever the host said
//   iad HEX                 issuer application data (9F10)
//   script SW               status of issuer script commands (default 9000)
//   balance BCD12           electronic-cash balance (GET DATA 9F79)
//   clac TC|ARQC|AAC        contactless decision at GET PROCESSING OPTIONS
//   mobile HEX              the phone's card record
//   raw HEADER HEX          exact answer (with status) to the command header
struct CardFixture;

// Loads a fixture file (host path); false and a reason when malformed.
bool LoadCardFixture(const std::string& path, std::string* error);
// Insert into the contact slot, hold in the contactless field (a phone
// when the fixture has "mobile"), remove from both.
bool InsertCard(const std::string& fixturePath, std::string* error = nullptr);
bool TapCard(const std::string& fixturePath, std::string* error = nullptr);
void RemoveCard();
// Issuer script commands and VERIFY commands the current card received.
int CardScriptCommands();
// Electronic-cash balance of the card in the field or slot (fen), -1 without one.
long CardBalance();
// Commands the card answered since it was put in (test hook).
int CardCommandCount();
// The automation's "card insert FILE", "card tap FILE" and "card remove".
void RegisterCardCommands();

}  // namespace oslayer::payment
