package fake.tools;

import fake.support.Checks;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

// A stand-in for the loaders' processors (installertools, jarsplitter, binarypatcher): started as
// `java -cp <jar and its class path> <Main-Class> <args>`, it reads "--option value" pairs, refuses an
// argument that still holds a token, needs every input option to name an existing file, and writes
// every output option's file from what it read. Like the real tools it fails with a stack trace on
// input it cannot use (here: content that begins with "corrupt"). Each run is noted, one line of its
// arguments separated by tabs, in the file ORVEL_FAKE_PROCESSOR_JOURNAL names when it is set.
public final class ConsoleTool {
    private static final List<String> INPUTS = List.of("--input", "--input-mappings", "--neoform-data", "--apply-patches",
            "--clean", "--apply", "--srg", "--left", "--right");
    private static final List<String> OUTPUTS = List.of("--output", "--slim", "--extra");
    private static final List<String> FLAGS = List.of("--classes", "--reverse-right", "--ann-fix");

    public static void main(String[] args) throws Exception {
        String journal = System.getenv("ORVEL_FAKE_PROCESSOR_JOURNAL");
        if (journal != null)
            Files.write(Paths.get(journal), (String.join("\t", args) + "\n").getBytes(StandardCharsets.UTF_8),
                    StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        for (String arg : args) Checks.filled(arg);

        Map<String, List<String>> options = new LinkedHashMap<>();
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith("--")) throw new IllegalArgumentException("unexpected argument: " + args[i]);
            if (FLAGS.contains(args[i])) continue;
            if (i + 1 >= args.length) throw new IllegalArgumentException("option " + args[i] + " requires an argument");
            options.computeIfAbsent(args[i], k -> new ArrayList<>()).add(args[++i]);
        }
        String task = first(options, "--task");
        System.out.println("Task: " + (task == null ? "(none)" : task));
        String side = first(options, "--side");
        if (side != null && !side.equals("client") && !side.equals("server"))
            throw new IllegalArgumentException("unknown side: " + side);

        ByteArrayOutputStream read = new ByteArrayOutputStream();
        for (Map.Entry<String, List<String>> option : options.entrySet()) {
            if (!INPUTS.contains(option.getKey())) continue;
            for (String value : option.getValue()) {
                Path input = Checks.existingFile(option.getKey(), value);
                byte[] bytes = Files.readAllBytes(input);
                System.out.println("  Reading " + input);
                if (new String(bytes, StandardCharsets.UTF_8).startsWith("corrupt"))
                    throw new IOException("Invalid patch data in " + input);
                read.write(bytes);
            }
        }
        for (String folder : options.getOrDefault("--extract-libraries-to", List.of())) {
            if (!Paths.get(folder).isAbsolute()) throw new IOException("not an absolute folder: " + folder);
            Files.createDirectories(Paths.get(folder));
        }
        if ("DOWNLOAD_MOJMAPS".equals(task))
            read.write(("mojmaps " + first(options, "--version") + " " + side).getBytes(StandardCharsets.UTF_8));
        if ("EXTRACT_FILES".equals(task))
            for (String to : options.getOrDefault("--to", List.of())) write(Paths.get(to), "extracted".getBytes(StandardCharsets.UTF_8));
        for (Map.Entry<String, List<String>> option : options.entrySet()) {
            if (!OUTPUTS.contains(option.getKey())) continue;
            for (String value : option.getValue()) {
                ByteArrayOutputStream content = new ByteArrayOutputStream();
                content.write((option.getKey() + ":").getBytes(StandardCharsets.UTF_8));
                content.write(read.toByteArray());
                write(Paths.get(value), content.toByteArray());
                System.out.println("  Wrote " + value);
            }
        }
        System.out.println("Done");
    }

    private static String first(Map<String, List<String>> options, String name) {
        List<String> values = options.get(name);
        return values == null ? null : values.get(0);
    }

    private static void write(Path path, byte[] bytes) throws IOException {
        if (!path.isAbsolute()) throw new IOException("not an absolute path: " + path);
        Files.createDirectories(path.getParent());
        Files.write(path, bytes);
    }
}
