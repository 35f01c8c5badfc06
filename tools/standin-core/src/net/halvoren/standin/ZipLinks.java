package net.halvoren.standin;

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;

/**
 * The entries of a zip archive that a Unix archiver marked as symbolic links (the file type in the
 * high half of the external attributes). The JDK's zip classes do not show these attributes, so
 * the central directory is walked here, as a stream: only the archive's last 64 KiB and one
 * buffer are ever held, whatever the archive's size. The walk also counts the entries it saw, so
 * that a caller can tell a directory this walk could not follow from one it read whole.
 */
final class ZipLinks {
    record Link(String name) {}

    /** The links found, and how many central directory entries the walk passed. */
    record Walk(List<Link> links, long entries) {}

    private static final int END = 0x06054b50;
    private static final int END64 = 0x06064b50;
    private static final int LOCATOR64 = 0x07064b50;
    private static final int CENTRAL = 0x02014b50;

    private ZipLinks() {}

    static Walk walk(Path path) throws IOException {
        try (FileChannel ch = FileChannel.open(path, StandardOpenOption.READ)) {
            long size = ch.size();
            int tailLen = (int) Math.min(size, 65557);
            ByteBuffer tail = readAt(ch, size - tailLen, tailLen);
            int end = -1;
            for (int i = tailLen - 22; i >= 0; i--) {
                if (tail.getInt(i) == END) {
                    end = i;
                    break;
                }
            }
            if (end < 0) return new Walk(List.of(), 0);
            long endPos = size - tailLen + end;
            long cenSize = Integer.toUnsignedLong(tail.getInt(end + 12));
            long cenEnd = endPos;
            // A zip64 archive keeps the real figures in its own end record, named by a locator
            // just before the classic one.
            if (endPos >= 20) {
                ByteBuffer loc = readAt(ch, endPos - 20, 20);
                if (loc.getInt(0) == LOCATOR64) {
                    long at = loc.getLong(8);
                    if (at >= 0 && at + 56 <= size) {
                        ByteBuffer e64 = readAt(ch, at, 56);
                        if (e64.getInt(0) == END64) {
                            cenSize = e64.getLong(40);
                            cenEnd = at;
                        }
                    }
                }
            }
            // As the JDK does, the directory is taken to end where the end record begins, which
            // also holds for an archive with bytes put before it.
            long cenStart = cenEnd - cenSize;
            if (cenSize < 0 || cenStart < 0) return new Walk(List.of(), 0);
            ch.position(cenStart);
            List<Link> out = new ArrayList<>();
            long entries = 0;
            InputStream raw = Channels.newInputStream(ch);
            DataInputStream in = new DataInputStream(new BufferedInputStream(raw, 1 << 16));
            byte[] head = new byte[46];
            ByteBuffer h = ByteBuffer.wrap(head).order(ByteOrder.LITTLE_ENDIAN);
            long read = 0;
            while (read + 46 <= cenSize) {
                try {
                    in.readFully(head);
                } catch (EOFException e) {
                    break;
                }
                if (h.getInt(0) != CENTRAL) break;
                int host = Short.toUnsignedInt(h.getShort(4)) >>> 8;
                int nameLen = Short.toUnsignedInt(h.getShort(28));
                int extraLen = Short.toUnsignedInt(h.getShort(30));
                int commentLen = Short.toUnsignedInt(h.getShort(32));
                long ext = Integer.toUnsignedLong(h.getInt(38));
                byte[] name = new byte[nameLen];
                try {
                    in.readFully(name);
                    in.skipNBytes(extraLen + commentLen);
                } catch (EOFException e) {
                    break;
                }
                read += 46L + nameLen + extraLen + commentLen;
                entries++;
                if (host == 3 && ((ext >>> 16) & 0xF000) == 0xA000) out.add(new Link(new String(name, StandardCharsets.UTF_8)));
            }
            return new Walk(out, entries);
        }
    }

    private static ByteBuffer readAt(FileChannel ch, long at, int len) throws IOException {
        ByteBuffer b = ByteBuffer.allocate(len).order(ByteOrder.LITTLE_ENDIAN);
        while (b.hasRemaining()) {
            if (ch.read(b, at + b.position()) < 0) throw new EOFException("the archive ends early");
        }
        b.flip();
        return b;
    }
}
