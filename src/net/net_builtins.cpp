// The fifteen network built-ins, their registration and the layer's installation in the main
// loop, the data structures and the shutdown.
#include "net/net_builtins.h"

#include "data/buffer_table.h"
#include "data/ds_tables.h"
#include "net/net_events.h"
#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_address.h"
#include "net/socket_table.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"
#include "platform/system/command_line.h"
#include "world/run/main_loop_hooks.h"

namespace {

using Args = ScriptValue*;

// The socket of a used entry (a server's listening socket for a server entry), or null.
qnSocket* SocketArg(Args args, int i) { return Network_EntrySocket(GetArgInt32(args, i)); }

// The buffer and a size within it, or null.
IBuffer* BufferArgs(Args args, int bufferArg, int sizeArg, int32_t* size)
{
    IBuffer* buffer = Buffer_Get(GetArgInt32(args, bufferArg));
    *size = GetArgInt32(args, sizeArg);
    // A size equal to the buffer's own is accepted, and so is zero: for a 16-byte buffer 0 to 16
    // pass, while -1 and 17 give null. A missing buffer gives null too, so the callers need one
    // test for both failures. The size is stored even when null is returned and must not be used
    // then.
    if (buffer == nullptr || *size < 0 || *size > buffer->size)
        return nullptr;
    return buffer;
}

// Shared by socket and server creation, so both raise the same error for this type; other types
// pass silently.
void ReportBluetooth(int32_t type)
{
    if (type == kSocketBluetooth)
        RuntimeError("Error: Bluetooth not yet implemented");
}

void CreateSocket(ScriptValue* result, Args args, bool ext)
{
    const int32_t type = GetArgInt32(args, 0);
    // The port is read only for the ext form, because the plain built-in is registered with one
    // argument and has no second one to read.
    SetReal(*result, Network_NewSocket(type, ext, ext ? GetArgInt32(args, 1) : 0));
}

void F_NetworkCreateSocket(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    CreateSocket(result, args, false);
}

void F_NetworkCreateSocketExt(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    CreateSocket(result, args, true);
}

// The shared body of the two server built-ins, which differ only in the raw flag given to the
// qnServer constructor. The result is an index into the same table that sockets use, so one id
// space serves both.
void CreateServer(ScriptValue* result, Args args, bool raw)
{
    // Set first, so that each early return below leaves the script with -1.
    SetReal(*result, -1);
    Network_StartLayer();
    const int32_t type = GetArgInt32(args, 0);
    const int32_t port = GetArgInt32(args, 1);
    const int32_t maximum = GetArgInt32(args, 2);
    // The accepted range is 1 to kServerMaxClients, both ends included. Both limits are tested
    // before a slot is taken, so a refusal has nothing to undo.
    if (maximum > kServerMaxClients) {
        RuntimeError("Maximum number of clients for server must be less than %d on this platform", kServerMaxClients);
        return;
    }
    if (maximum < 1) {
        RuntimeError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    ReportBluetooth(type);
    const int32_t index = Network_AllocSocketSlot();
    if (index < 0) {
        RuntimeError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new qnServer(raw);
    // The server gets its index before Start runs, while the table entry is filled in only after
    // Start succeeds.
    server->socketId = index;
    if (server->Start(type, port, maximum, false) != 0) {
        delete server;
        // The entry never pointed at this server, so deleting it leaves no dangling pointer.
        // Resetting the entry gives back the slot taken above; without it each failed start would
        // use up one slot for good.
        g_SocketTable[index] = SocketTableEntry{};
        return;
    }
    g_SocketTable[index].server = server;
    server->SetSocketId(index);
    SetReal(*result, index);
}

void F_NetworkCreateServer(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    CreateServer(result, args, true);
}

// The entry's own socket for a connect, or null after "Illegal socket index".
qnSocket* ConnectTarget(Args args)
{
    const int32_t index = GetArgInt32(args, 0);
    // Stricter than SocketArg: the entry must hold a socket of its own. A server's entry has a
    // null socket here, so a connect on it is refused, whereas a send through SocketArg would
    // reach its listening socket. The range test has to come first, as the index comes straight
    // from the script.
    qnSocket* socket = index >= 0 && index < kSocketTableSize && g_SocketTable[index].used
                           ? g_SocketTable[index].socket
                           : nullptr;
    if (socket == nullptr)
        RuntimeError("Illegal socket index");
    return socket;
}

void F_NetworkConnect(ScriptValue* result, CInstance*, CInstance*, int argc, Args args)
{
    // The connect built-ins start from 0, not the -1 of the send ones, and leave it there when the
    // socket or host is missing.
    SetReal(*result, 0);
    Network_StartLayer();
    // Tested before any argument is read, so a short call cannot read past the ones it was given.
    if (argc != 3) {
        RuntimeError("Illegal argument count");
        return;
    }
    qnSocket* socket = ConnectTarget(args);
    const char* host = GetArgString(args, 1);
    if (socket != nullptr && host != nullptr)
        SetReal(*result, socket->ConnectBlocking(host, GetArgInt32(args, 2)));
}

// Differs from F_NetworkConnect in calling Connect in place of ConnectBlocking, and in not testing
// the argument count.
void F_NetworkConnectRaw(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    SetReal(*result, 0);
    Network_StartLayer();
    qnSocket* socket = ConnectTarget(args);
    const char* host = GetArgString(args, 1);
    if (socket != nullptr && host != nullptr)
        SetReal(*result, socket->Connect(host, GetArgInt32(args, 2)));
}

void F_NetworkSendPacket(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    // Stays -1 when the socket, the buffer or the size is unusable; otherwise the script gets
    // SendPacket's own return value.
    SetReal(*result, -1);
    qnSocket* socket = SocketArg(args, 0);
    int32_t size = 0;
    IBuffer* buffer = BufferArgs(args, 1, 2, &size);
    if (socket != nullptr && buffer != nullptr)
        SetReal(*result, socket->SendPacket(buffer->data, size));
}

// The same checks as network_send_packet, but the bytes go through Send instead of SendPacket.
void F_NetworkSendRaw(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    SetReal(*result, -1);
    qnSocket* socket = SocketArg(args, 0);
    int32_t size = 0;
    IBuffer* buffer = BufferArgs(args, 1, 2, &size);
    if (socket != nullptr && buffer != nullptr)
        SetReal(*result, socket->Send(buffer->data, size));
}

void F_NetworkSendBroadcast(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    SetReal(*result, -1);
    Network_StartLayer();
    qnSocket* socket = SocketArg(args, 0);
    if (socket == nullptr)
        return;
    // Looked up separately from BufferArgs, whose null does not tell a missing buffer from a bad
    // size. This way an unknown buffer raises an error, while a size out of range just returns -1.
    if (Buffer_Get(GetArgInt32(args, 2)) == nullptr) {
        RuntimeError("Illegal Buffer ID");
        return;
    }
    int32_t size = 0;
    IBuffer* buffer = BufferArgs(args, 2, 3, &size);
    if (buffer == nullptr)
        return;
    const int32_t r = socket->Broadcast(GetArgInt32(args, 1), buffer->data, size);
    // A successful broadcast returns the requested size, whatever non-negative value Broadcast
    // gave; a negative one is passed on. With a size of 20, a return of 0 becomes 20 and a return
    // of -3 stays -3.
    SetReal(*result, r < 0 ? r : size);
}

// The shared body of the two UDP sends. The argument order is socket, host, port, buffer, size.
void SendUdp(ScriptValue* result, Args args, bool raw)
{
    SetReal(*result, -1);
    const int32_t index = GetArgInt32(args, 0);
    qnSocket* socket = SocketArg(args, 0);
    const char* host = GetArgString(args, 1);
    const int32_t port = GetArgInt32(args, 2);
    int32_t size = 0;
    IBuffer* buffer = BufferArgs(args, 3, 4, &size);
    if (socket == nullptr || buffer == nullptr || host == nullptr)
        return;
    // Only the non-raw send uses the reliable layer, and only on a socket switched to it by
    // network_set_config; a raw send on such a socket still goes out directly. The reliable layer
    // is given table indices for the socket and the buffer, not pointers.
    if (!raw && socket->reliable)
        SetReal(*result, Rely_SendReliable(index, host, port, GetArgInt32(args, 3), size));
    else
        SetReal(*result, socket->SendTo(host, port, buffer->data, size, !raw));
}

void F_NetworkSendUdp(ScriptValue* result, CInstance*, CInstance*, int, Args args) { SendUdp(result, args, false); }

void F_NetworkSendUdpRaw(ScriptValue* result, CInstance*, CInstance*, int, Args args) { SendUdp(result, args, true); }

void F_NetworkResolve(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    Network_StartLayer();
    const char* host = GetArgString(args, 0);
    sockaddr_storage address = {};
    socklen_t length = 0;
    char text[64] = "";
    // When the host is null or does not resolve, the text stays empty and the script receives an
    // empty string rather than an error.
    if (host != nullptr && SocketAddress_Resolve(host, qnSocket::UseIPv6(), &address, &length))
        SocketAddress_Text(&address, text, sizeof text);
    SetValueString(result, text);
}

void F_NetworkDestroy(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    Network_DestroySocket(GetArgInt32(args, 0));
}

void F_NetworkSetTimeout(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    // An id without a socket gives 0 without an error. For a server's id the timeouts are set on
    // its listening socket, since SocketArg resolves to that.
    SetReal(*result, 0);
    if (qnSocket* socket = SocketArg(args, 0))
        SetReal(*result, socket->SetTimeouts(GetArgInt32(args, 1), GetArgInt32(args, 2)));
}

// Parameters 0 and 1 change layer-wide settings and take the value as second argument; 2 to 4 act
// on one socket and take its index there. The result stays 0 except for parameter 4, which returns
// DisableLinger's value, and an unknown parameter, which returns -1.
void F_NetworkSetConfig(ScriptValue* result, CInstance*, CInstance*, int, Args args)
{
    SetReal(*result, 0);
    const int32_t parameter = GetArgInt32(args, 0);
    switch (parameter) {
    case 0: g_NetLayer.connectTimeoutMs = GetArgInt32(args, 1); return;
    case 1: g_NetLayer.nonBlockingConnect = GetArgBool(args, 1); return;
    case 2:
    case 3:
    case 4: {
        // A server's entry has no socket of its own: these do nothing there.
        const int32_t index = GetArgInt32(args, 1);
        if (index < 0 || index >= kSocketTableSize || !g_SocketTable[index].used)
            return;
        qnSocket* socket = g_SocketTable[index].socket;
        if (socket == nullptr)
            return;
        if (parameter == 4)
            SetReal(*result, socket->DisableLinger());
        else
            socket->reliable = parameter == 2;
        return;
    }
    default:
        RuntimeError("network_set_config : unknown parameter");
        SetReal(*result, -1);
        return;
    }
}

struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t argCount;
};

// The names scripts call, each with the argument count it is registered with. A count must cover
// the highest argument index its function reads: network_send_udp reads indices 0 to 4 and so has
// 5.
const Entry kBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

// The forgetting hook found at installation, called after ours so that its owner still gets its
// turn.
void (*s_previousForget)() = nullptr;

void ForgetEventMaps()
{
    Network_ForgetEventMap();
    if (s_previousForget != nullptr)
        s_previousForget();
}

}  // namespace

int32_t Network_NewSocket(int32_t type, bool ext, int32_t port)
{
    Network_StartLayer();
    ReportBluetooth(type);
    const int32_t index = Network_AllocSocketSlot();
    if (index < 0) {
        RuntimeError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new qnSocket(type);
    // The entry owns the socket before the first step that can fail, so the failure paths below
    // can undo everything with Network_DestroySocket(index).
    g_SocketTable[index].socket = socket;
    socket->socketId = index;
    socket->AllocReceiveBuffer(kScriptReceiveBuffer);
    // A socket without its receive buffer would never read a packet.
    if (socket->receive == nullptr) {
        Function_ReportRefusal();
        Network_DestroySocket(index);
        return -1;
    }
    if (!ext) {
        // The plain form makes a descriptor at once only for these two types; for others none is
        // made here.
        if (type == kSocketUdp || type == kSocketTcpDatagrams)
            socket->CreateDescriptor();
    } else {
        socket->CreateDescriptor();
        // The connect-only type gets a descriptor but no bind, so its port argument has no effect.
        // For other types a failed bind gives up the whole entry and returns -1.
        if (type != kSocketTcpConnectOnly && socket->BindAny(port) != 0) {
            Network_DestroySocket(index);
            return -1;
        }
    }
    return index;
}

void Function_Network_Init()
{
    // Entries a previous run left behind are closed, not forgotten with their descriptors.
    for (int32_t i = 0; i < kSocketTableSize; ++i)
        Network_DestroySocket(i);
    // Each run starts with the layer's settings as a game first sees them.
    g_NetLayer.lastError = 0;
    // The layer's settings are global and outlast a run, so what an earlier game set through
    // network_set_config has to be undone here.
    g_NetLayer.connectTimeoutMs = 50000;
    g_NetLayer.nonBlockingConnect = false;
    g_NetLayer.trace = g_CommandLine.networkDebug;
    for (const Entry& e : kBuiltins)
        Function_Add(e.name, e.fn, e.argCount, 0);
}

void Network_Install()
{
    g_GameLoopHooks.networkTick = Network_Tick;
    g_GameLoopHooks.networkShutdown = Network_Shutdown;
    // Installing twice must not chain the function to itself: s_previousForget would then point at
    // ForgetEventMaps, which would call itself without end.
    if (g_DsForgetEventMaps != ForgetEventMaps) {
        s_previousForget = g_DsForgetEventMaps;
        g_DsForgetEventMaps = ForgetEventMaps;
    }
}
