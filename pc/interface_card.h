// The instrument's interface card: the remote socket, served by a thread of
// its own as the card's processor would, so that the loop never waits on the
// network. It reads lines (up to 4 KiB, "\n" ending each, a "\r" before it
// dropped), answers queries from the view the loop published, hands a line
// that changes the generator to the loop and sends its answer when a pass has
// run it. At most four clients; a client that stops reading is read no more
// until it takes its answers, and holds up no one else.
#pragma once

#include <cstdint>
#include <string>

// Listens on address:port (IPv4, host order); false with the line why not.
bool open_interface_card(uint32_t address, uint16_t port, std::string& error);

// "127.0.0.1:5025": where it listens, for the lines that say so.
std::string interface_card_address();

// Starts the card's thread (after open_interface_card).
void start_interface_card();

// Stops the thread and closes every connection; safe without a card.
void close_interface_card();
