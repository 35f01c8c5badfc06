package net.halvoren.standin;

import java.io.BufferedReader;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;

/** One connection to the shell: newline-delimited JSON both ways, writes from any thread. */
final class Link implements Closeable {
    private final Socket socket;
    private final BufferedReader in;
    private final OutputStream out;
    private final Record record;

    Link(int port, Record record) throws IOException {
        this.socket = new Socket(InetAddress.getLoopbackAddress(), port);
        this.socket.setTcpNoDelay(true);
        this.in = new BufferedReader(new InputStreamReader(socket.getInputStream(), StandardCharsets.UTF_8));
        this.out = socket.getOutputStream();
        this.record = record;
        record.add("connected", Integer.toString(port));
    }

    /** Sends one JSON value as one line. */
    void send(Object value) throws IOException {
        sendRaw(Json.write(value));
    }

    /** Sends the text as it is, followed by a line feed. */
    void sendRaw(String text) throws IOException {
        sendRecorded(text, text);
    }

    /** Sends the hello; the record shows it with the token left out. */
    void sendHello(Map<String, Object> hello) throws IOException {
        Map<String, Object> shown = new LinkedHashMap<>(hello);
        shown.put("hello", "(token)");
        sendRecorded(Json.write(hello), Json.write(shown));
    }

    private synchronized void sendRecorded(String text, String recorded) throws IOException {
        out.write((text + "\n").getBytes(StandardCharsets.UTF_8));
        out.flush();
        record.add("out", recorded);
    }

    /** The next line, or null when the shell closed the connection. */
    String readLine() throws IOException {
        String line = in.readLine();
        if (line == null) record.add("closed", "");
        else record.add("in", line);
        return line;
    }

    void push(String ev, Object d) {
        try {
            send(Json.obj("ev", ev, "d", d));
        } catch (IOException e) {
            // The link is gone; the reader sees it too.
        }
    }

    @Override
    public void close() {
        try {
            socket.close();
        } catch (IOException e) {
            // nothing left to do
        }
    }
}
