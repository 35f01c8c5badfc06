package net.halvoren.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * What the stand-in saw, for tests: one line per event in the file named by HV_STANDIN_RECORD,
 * appended and flushed at once. "in " + each line received, "out " + each line sent, and notes
 * ("connected", "closed", "exit N"). Without the variable nothing is recorded.
 */
final class Record {
    private final Path file;

    Record(String path) {
        this.file = path == null || path.isEmpty() ? null : Path.of(path);
    }

    synchronized void add(String kind, String text) {
        if (file == null) return;
        String line = text.isEmpty() ? kind + "\n" : kind + " " + text + "\n";
        try {
            Files.writeString(file, line, StandardCharsets.UTF_8, StandardOpenOption.CREATE,
                    StandardOpenOption.APPEND);
        } catch (IOException e) {
            System.err.println("standin: cannot record: " + e.getMessage());
        }
    }
}
