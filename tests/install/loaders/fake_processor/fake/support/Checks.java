package fake.support;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// The stand-in processor's helper, packed in a jar of its own: the processor only starts when the
// launcher puts its whole class path together, as the real tools need their libraries.
public final class Checks {
    private Checks() {}

    public static Path existingFile(String option, String value) throws IOException {
        Path path = Paths.get(value);
        if (!path.isAbsolute()) throw new IOException(option + " is not an absolute path: " + value);
        if (!Files.isRegularFile(path)) throw new IOException(option + " does not exist: " + value);
        return path;
    }

    public static void filled(String arg) {
        if (arg.indexOf('{') >= 0 || arg.indexOf('}') >= 0 || (arg.startsWith("[") && arg.endsWith("]")))
            throw new IllegalArgumentException("argument still holds a token: " + arg);
    }
}
