package pws54;

import com.zyr.ByteArrayHolder;
import com.zyr.StringHolder;
import com.zyr.io.DataPool;
import java.io.ByteArrayOutputStream;

/** A data pool written in Java over bytes in memory. */
public class MemoryPool extends com.zyr.io.DataPoolImplBase {
    private byte[] data;
    private int at;
    private final ByteArrayOutputStream written = new ByteArrayOutputStream();
    public int reads;

    public MemoryPool(byte[] data) {
        this.data = data;
    }

    public byte[] written() {
        return written.toByteArray();
    }

    @Override
    public int DPRead(ByteArrayHolder holder, int size, int count) {
        reads++;
        if (size <= 0) return 0;
        int items = Math.min(count, (data.length - at) / size);
        byte[] out = holder.value == null ? new byte[items * size] : holder.value;
        System.arraycopy(data, at, out, 0, Math.min(items * size, out.length));
        at += items * size;
        holder.value = out;
        return items;
    }

    @Override
    public int DPWrite(byte[] bytes, int size, int count) {
        written.write(bytes, 0, Math.min(bytes.length, size * count));
        return count;
    }

    @Override
    public int DPTell() {
        return at;
    }

    @Override
    public void DPSeek(int offset, short origin) {
        at = origin == 0 ? offset : origin == 1 ? at + offset : data.length + offset;
    }

    @Override
    public boolean DPEof() {
        return at >= data.length;
    }

    @Override
    public void DPClose() {
    }

    @Override
    public short DPGetc() {
        return at < data.length ? (short) (data[at++] & 0xFF) : -1;
    }

    @Override
    public short DPPutc(short c) {
        written.write(c);
        return c;
    }

    @Override
    public short DPUnGetc(short c) {
        if (at > 0) at--;
        return c;
    }

    @Override
    public String DPGets(StringHolder holder, short limit) {
        if (at >= data.length) return null;
        int end = at;
        while (end < data.length && end - at < limit - 1 && data[end] != '\n') end++;
        if (end < data.length && data[end] == '\n' && end - at < limit - 1) end++;
        String line = new String(data, at, end - at, java.nio.charset.StandardCharsets.UTF_8);
        at = end;
        holder.value = line;
        return line;
    }

    @Override
    public void DPCopyFile(DataPool other, boolean close) {
    }

    @Override
    public void DPCopyBytes(DataPool other, int count) {
    }

    @Override
    public void DPBigRead(ByteArrayHolder holder) {
        int n = Math.min(holder.value == null ? 0 : holder.value.length, data.length - at);
        byte[] out = new byte[n];
        System.arraycopy(data, at, out, 0, n);
        at += n;
        holder.value = out;
    }

    @Override
    public void DPBigWrite(byte[] bytes) {
        written.write(bytes, 0, bytes.length);
    }

    @Override
    public void DPFlush() {
    }

    @Override
    public String DPGetOption(String name) {
        return "kind".equals(name) ? "memory" : null;
    }

    @Override
    public void DPSetOption(String name, String value) {
    }
}
