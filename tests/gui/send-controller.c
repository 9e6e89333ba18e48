/* Sends control changes to a JACK MIDI input, as a hardware controller
 * behind a MIDI interface would, then exits.
 *
 *   morvek-send-controller PORT CHANNEL CONTROLLER VALUE...
 *
 * PORT is the full name of the input ("client:port"); CHANNEL 1..16; one
 * message per VALUE, one per process cycle, in order. Exits 0 once all were
 * written, 1 on bad arguments or when the server or the port is missing. */

#include <jack/jack.h>
#include <jack/midiport.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum
{
    max_values = 256
};

static jack_port_t* output;
static unsigned char status, controller;
static unsigned char values[max_values];
static int num_values;
static atomic_int ready;
static atomic_int sent;

static int process(jack_nframes_t frames, void* unused)
{
    (void)unused;
    void* buffer = jack_port_get_buffer(output, frames);
    jack_midi_clear_buffer(buffer);
    const int next = atomic_load(&sent);
    if (atomic_load(&ready) && next < num_values)
    {
        const unsigned char message[3] = {status, controller, values[next]};
        if (jack_midi_event_write(buffer, 0, message, 3) == 0)
            atomic_store(&sent, next + 1);
    }
    return 0;
}

static int number(const char* text, int low, int high)
{
    char* end = NULL;
    const long n = strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && n >= low && n <= high ? (int)n : -1;
}

int main(int argc, char** argv)
{
    if (argc < 5 || argc - 4 > max_values)
    {
        fprintf(stderr, "usage: %s PORT CHANNEL CONTROLLER VALUE...\n", argv[0]);
        return 1;
    }
    int channel = number(argv[2], 1, 16);
    const int cc = number(argv[3], 0, 127);
    for (int i = 4; i < argc; ++i)
        if ((values[num_values++] = (unsigned char)number(argv[i], 0, 127)) == 255)
            channel = -1;
    if (channel < 0 || cc < 0)
    {
        fprintf(stderr, "channel 1..16, controller and values 0..127\n");
        return 1;
    }
    status = (unsigned char)(0xB0 + channel - 1);
    controller = (unsigned char)cc;

    jack_client_t* client = jack_client_open("morvek-send-controller", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf(stderr, "no JACK server\n");
        return 1;
    }
    output = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, NULL);
    if (output == NULL || jack_activate(client) != 0 ||
        jack_connect(client, jack_port_name(output), argv[1]) != 0)
    {
        fprintf(stderr, "cannot connect to %s\n", argv[1]);
        jack_client_close(client);
        return 1;
    }
    /* A cycle or two for the connection to reach the graph. */
    usleep(50000);
    atomic_store(&ready, 1);
    while (atomic_load(&sent) < num_values)
        usleep(5000);
    usleep(100000); /* the last cycle's buffer reaches the input */
    jack_client_close(client);
    return 0;
}
