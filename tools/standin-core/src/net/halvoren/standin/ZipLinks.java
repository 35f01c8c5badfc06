package net.halvoren.standin;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The entries of a zip archive that a Unix archiver marked as symbolic links (the file type in the
 * high half of the external attributes). The JDK's zip classes do not show these attributes, so
 * the central directory is read here.
 */
final class ZipLinks {
    record Link(String name) {}

    private ZipLinks() {}

    static List<Link> links(String path) throws IOException {
        byte[] all = Files.readAllBytes(Path.of(path));
        ByteBuffer b = ByteBuffer.wrap(all).order(ByteOrder.LITTLE_ENDIAN);
        int end = -1;
        for (int i = all.length - 22; i >= Math.max(0, all.length - 65557); i--) {
            if (b.getInt(i) == 0x06054b50) {
                end = i;
                break;
            }
        }
        List<Link> out = new ArrayList<>();
        if (end < 0) return out;
        int count = Short.toUnsignedInt(b.getShort(end + 10));
        long at = Integer.toUnsignedLong(b.getInt(end + 16));
        for (int k = 0; k < count && at + 46 <= all.length; k++) {
            int i = (int) at;
            if (b.getInt(i) != 0x02014b50) break;
            int host = Short.toUnsignedInt(b.getShort(i + 4)) >>> 8;
            int nameLen = Short.toUnsignedInt(b.getShort(i + 28));
            int extraLen = Short.toUnsignedInt(b.getShort(i + 30));
            int commentLen = Short.toUnsignedInt(b.getShort(i + 32));
            long ext = Integer.toUnsignedLong(b.getInt(i + 38));
            if (i + 46 + nameLen > all.length) break;
            if (host == 3 && ((ext >>> 16) & 0xF000) == 0xA000) out.add(new Link(new String(all, i + 46, nameLen, StandardCharsets.UTF_8)));
            at += 46L + nameLen + extraLen + commentLen;
        }
        return out;
    }
}
