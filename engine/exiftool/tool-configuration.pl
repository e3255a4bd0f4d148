# Written by Corvane for its private copy of ExifTool; read by every run of the copy.
# Corvane puts the path of the outline below in $Corvane::Composites::outline, and the
# folder of the installed ExifTool in $Corvane::Composites::toolFolder, before this text.
#
# ExifTool orders some report lines by the modules it has loaded so far, so a tool kept
# running would order them by the files it read before. Each report gets the order it
# has when every module that adds Composite tags is loaded. Loading them all costs a
# fraction of a second in every run, so a run that loads them writes an outline of their
# Composite tags (names, and the tags each needs) to the outline file; later runs put
# stand-ins for each module's tags in the table and load the module itself only once a
# file has what one of its tags needs. Without a current outline, or with a user
# configuration (which may add Composite tags of its own), every module is loaded.
#
# Building the Composite tags of a file goes through the whole table; the tags that
# cannot be built for the file and hold no other tag back are left out of it.
#
# The user's own configuration is loaded from where ExifTool itself looks for it (the
# private copy is given this file instead): .ExifTool_config in EXIFTOOL_HOME, else
# HOME, else the folder of the installed ExifTool; loaded as ExifTool loads it, and a
# configuration that fails to load is named as ExifTool names it.
#
# CORVANE_EXIFTOOL_PLAIN=1 in the environment runs ExifTool plainly: every module
# loaded, nothing compiled, nothing stood in for.
{
    my $config = '.ExifTool_config';
    my $home = $ENV{EXIFTOOL_HOME} || $ENV{HOME} || ($ENV{HOMEDRIVE} || '') . ($ENV{HOMEPATH} || '') || '.';
    my $file = "$home/$config";
    -r $file or $file = ($Corvane::Composites::toolFolder // '.') . "/$config";
    if (-r $file) {
        unshift @INC, '.';
        eval { require $file };
        shift @INC;
        $@ and $_ = $@, s/Compilation failed.*//s, warn $_;
        $Corvane::Composites::userConfiguration = 1;
    }
}

# ExifTool keeps most conversions of a tag's value (RawConv, ValueConv, PrintConv) as
# Perl code in a string, and compiles the string each time it converts a value: a tenth
# of the work of reading a small photo. A conversion it is given as a subroutine instead
# is called as it is. So each string is compiled once, into a subroutine that does what
# the string does where ExifTool evaluates it, and put in the tag's definition the first
# time a tag of that definition is found. A string is left as it is unless that is
# certain: its code may use only the value and the ExifTool object (and, for a
# Composite tag, the values of the tags it is built from), must compile cleanly, and
# must not reach past its own code (no @_, loop control, caller or nested eval).
#
# This part of the file is compiled without a `use warnings`, as ExifTool's own code
# is: conversion code warns as it would in ExifTool (by the -w of the tool).
package Corvane::Conversions;

use strict;

my %compiled;   # "shape\0code" => subroutine, or 0 when the string stays
my $mostCompiled = 20000;   # (strings made while reading would otherwise grow it without end)
my $outside = qr/\@_|\$_\s*\[|\b(?:shift|pop|goto|last|next|redo|caller|wantarray|eval|sub|local|BEGIN|END|INIT|CHECK|UNITCHECK)\b|__[A-Z]+__|&\$?\w+\s*;|\$self\s*=[^=~]|\bm\?|\?\?|\/o\b/;

# How ExifTool calls a conversion given as a subroutine, against what its code in a
# string sees ($val, $self, and the arrays of a Composite tag's source values):
#   'value'   with the value and the object; the string sees the value as $val.
#   'sources' (the first conversion of a Composite tag: its ValueConv, or its PrintConv
#             when it has none) with the array of source values, which the string sees
#             as @val, and $val as their first. The array is ExifTool's own, aliased,
#             so a change the code makes is seen by the conversion after it, as it is
#             when ExifTool evaluates the string.
#   'found'   (a Composite tag's RawConv) with the value, which is the keys of its
#             source tags, and the object; the string also sees the raw values of the
#             source tags as @val, which FoundTag makes from those keys as this does.
# A string that dies sets ExifTool's warning, as the eval of the string does.
sub compile
{
    my ($shape, $code) = @_;
    return 0 if $code =~ $outside;
    my $warned;
    local $SIG{__WARN__} = sub { $warned = 1 };
    local $@;
    # The code alone must compile, as ExifTool compiles it: within the block below, a
    # "}" ... "{" in it would close the block and open another.
    eval "no strict; return 1;\n$code\n;" or return 0;
    $warned = 0;
    my $prologue = {
        value => 'my ($val, $self) = @_;',
        sources => 'my $self = $_[1]; \my @val = ref $_[0] eq "ARRAY" ? $_[0] : []; '
            . 'my $val = ref $_[0] eq "ARRAY" ? $val[0] : $_[0];',
        found => 'my ($val, $self) = @_; my @val; '
            . 'if (ref $val eq "HASH") { $val[$_] = $$self{VALUE}{$$val{$_}} foreach keys %$val }',
    }->{$shape};
    # (the array of source values is aliased as a lexical, so that a warning names it as
    # ExifTool's own evaluation does: $val[1])
    my $sub = eval "package Image::ExifTool; use strict; use feature 'refaliasing'; no warnings 'experimental::refaliasing'; "
        . "sub { $prologue my \$value = eval { $code\n}; \$@ and SetWarning(\$@); \$value }";
    return $sub && !$warned ? $sub : 0;
}

sub prepare
{
    my ($info) = @_;
    $$info{CorvaneConversions} = 1;
    my $composite = $$info{IsComposite};
    foreach my $kind (qw(RawConv ValueConv PrintConv)) {
        my $conv = $$info{$kind};
        next unless defined $conv and !ref $conv;
        my $shape = 'value';
        if ($composite) {
            $shape = $kind eq 'RawConv' ? 'found'
                   : ($kind eq 'ValueConv' or !defined $$info{ValueConv}) ? 'sources' : 'value';
        }
        my $key = "$shape\0$conv";
        my $sub = $compiled{$key} // (keys %compiled < $mostCompiled ? ($compiled{$key} = compile($shape, $conv)) : 0);
        $$info{$kind} = $sub if $sub;
    }
}

# Prepares each definition when its first tag is found (by its definition, or, for the
# tags of the file itself, by its name in the Extra table), before any of its
# conversions runs.
sub install
{
    my $foundTag = \&Image::ExifTool::FoundTag;
    my $extra = \%Image::ExifTool::Extra;
    no warnings 'redefine';
    *Image::ExifTool::FoundTag = sub ($$$;@) {
        my $info = ref $_[1] ? $_[1] : defined $_[1] ? $$extra{$_[1]} : undef;
        prepare($info) if ref $info eq 'HASH' and !$$info{CorvaneConversions};
        goto &$foundTag;
    };
}

package Corvane::Composites;

use strict;
use warnings;
no warnings 'once';

our ($userConfiguration, $outline);
my $outlineFormat = 'corvane-composite-outline 6';
my $outlineEnd = 'end of outline';
my $library = $INC{'Image/ExifTool.pm'} // '';
$library =~ s/\.pm$//;
my $composites = \%Image::ExifTool::Composite;
my %standIns;   # module => [ table keys of its stand-ins ]
my $tableVersion = 0;

sub moduleFile { return "$library/$_[0].pm" }

sub loaded { return $INC{"Image/ExifTool/$_[0].pm"} }

# The modules of this ExifTool that add Composite tags.
sub compositeModules
{
    opendir(my $dir, $library) or return ();
    my @modules;
    foreach my $file (sort readdir $dir) {
        next unless $file =~ /^(\w+)\.pm$/;
        my $module = $1;
        open(my $in, '<', "$library/$file") or next;
        local $/;
        my $text = <$in>;
        push @modules, $module if $text =~ /AddCompositeTags\s*\(\s*['"]Image::ExifTool::\Q$module\E['"]/;
    }
    return @modules;
}

sub fingerprint
{
    my @parts = ($Image::ExifTool::VERSION, $library);
    foreach my $path ($library, "$library.pm", map { moduleFile($_) } @_) {
        my @status = stat $path or return undef;
        push @parts, "$status[7]:$status[9]";
    }
    return join(' ', @parts);
}

# A Require/Desire/Inhibit list as "0=Group:Name,1=Name"; undef when it cannot be.
sub entries
{
    my $entries = shift;
    return '' unless defined $entries;
    return undef unless ref $entries eq 'HASH';
    my @items;
    foreach (sort keys %$entries) {
        return undef unless /^\d+$/ and defined $$entries{$_} and $$entries{$_} =~ /^[\w:-]+$/;
        push @items, "$_=$$entries{$_}";
    }
    return join(',', @items);
}

# A module's tags can be stood in for when BuildCompositeTags needs nothing of them but
# their names and Require/Desire/Inhibit lists: no Condition, no Override, and something
# at index 0 of the lists (ExifTool builds a tag that has nothing there for every file).
sub outlineOf
{
    my ($module) = @_;
    my @lines;
    foreach my $key (sort keys %$composites) {
        next unless $key =~ /^\Q$module\E-/;
        my $info = $$composites{$key};
        return () unless ref $info eq 'HASH' and defined $$info{Name};
        return () if $$info{Condition} or $$info{Override};
        return () unless $key =~ /^[\w-]+$/ and $$info{Name} =~ /^\w+$/;
        my @fields = ($key, $$info{Name});
        foreach my $list (@$info{qw(Require Desire Inhibit)}) {
            my $text = entries($list);
            return () unless defined $text;
            push @fields, $text;
        }
        return () unless grep { $_ and defined $$_{0} } @$info{qw(Require Desire Inhibit)};
        my $subDoc = $$info{SubDoc};
        if (!$subDoc) {
            push @fields, '';
        } elsif (ref $subDoc eq 'ARRAY') {
            return () if grep { !/^\d+$/ } @$subDoc;
            push @fields, join(',', 'list', @$subDoc);
        } elsif (!ref $subDoc) {
            push @fields, 'yes';
        } else {
            return ();
        }
        push @lines, join("\t", 'tag', $module, @fields);
    }
    return @lines;
}

# ExifTool's own code that the stand-ins and the leaving out of tags follow: its
# subroutines that build and add Composite tags, look up tags and tables, and match a
# tag's group (every routine of ExifTool this file calls or replaces). They were
# checked with tools/check-composite-order.py against the releases whose digests are
# listed here; with other code every module is loaded, unless a check asks otherwise.
my %checkedCode = map { $_ => 1 } qw(
    58d71e74a46697f5f40d4c641d80a1f3
);
our $uncheckedCode;    # set by the check of an ExifTool release not listed yet

sub codeDigest
{
    open(my $in, '<', "$library.pm") or return 'none';
    local $/;
    my $text = <$in>;
    my @code;
    foreach my $name (qw(BuildCompositeTags AddCompositeTags GetTagInfo GetTagTable GroupMatches GetGroup
                       GetValue FoundTag HandleTag)) {
        $text =~ /^(sub \Q$name\E\b.*?^\})/ms or return 'none';
        push @code, $1;
    }
    require Digest::MD5;
    return Digest::MD5::md5_hex(join "\n", @code);
}

sub followed { return $checkedCode{$_[0]} || $uncheckedCode }

sub writeOutline
{
    my ($path, $code, @modules) = @_;
    my $print = fingerprint(@modules) or return;
    my @lines = ($outlineFormat, "fingerprint\t$print", "modules\t" . join(' ', @modules), "code\t$code");
    foreach my $module (@modules) {
        # (a module that has no tags in the table adds them only when asked to)
        next unless grep { /^\Q$module\E-/ } keys %$composites;
        my @tags = outlineOf($module);
        push @lines, @tags ? @tags : "load\t$module";
    }
    (my $folder = $path) =~ s{/[^/]*$}{};
    unless (-d $folder) {
        require File::Path;
        File::Path::make_path($folder, { mode => 0700, error => \my $ignored });
    }
    return unless ownFolder($folder);
    # Created anew, never through a link or over a file planted at the name.
    require Fcntl;
    my $temporary = "$path.$$.tmp";
    my $flags = Fcntl::O_WRONLY() | Fcntl::O_CREAT() | Fcntl::O_EXCL() | Fcntl::O_NOFOLLOW();
    my $out;
    unless (sysopen($out, $temporary, $flags, 0600)) {
        unlink $temporary;
        sysopen($out, $temporary, $flags, 0600) or return;
    }
    my $ok = print $out map { "$_\n" } @lines, $outlineEnd;
    close($out) and $ok and rename($temporary, $path) or unlink $temporary;
}

# True when the folder is the user's own and no one else may write to it: an outline
# is read from and written to no other.
sub ownFolder
{
    my @status = lstat $_[0] or return 0;
    require Fcntl;
    return Fcntl::S_ISDIR($status[2]) && $status[4] == $< && !($status[2] & 022);
}

# Loads the modules that add Composite tags, as many as load.
sub loadAll
{
    my @modules = @_ ? @_ : compositeModules();
    eval "require Image::ExifTool::$_" foreach @modules;
    return @modules;
}

# Reads the outline: the modules, the digest of the code it was written for, and its
# tag lines; nothing when it is missing, foreign or out of date.
sub readOutline
{
    my ($path) = @_;
    return () unless defined $path and length $path;
    (my $folder = $path) =~ s{/[^/]*$}{};
    return () unless ownFolder($folder);
    my @status = stat $path or return ();
    return () unless $status[4] == $< and !($status[2] & 022);
    open(my $in, '<', $path) or return ();
    chomp(my @lines = <$in>);
    # (an outline cut short, by a full disk or a crash, is not taken)
    return () unless @lines > 5 and $lines[0] eq $outlineFormat and pop(@lines) eq $outlineEnd;
    my %head = map { split /\t/, $_, 2 } @lines[1 .. 3];
    my @modules = split / /, $head{modules} // '';
    return () if !@modules or grep { !/^\w+$/ } @modules;
    my $current = fingerprint(@modules);
    return () unless defined $head{fingerprint} and defined $current and $head{fingerprint} eq $current;
    return (\@modules, $head{code} // '', @lines[4 .. $#lines]);
}

# A list as the outline has it ("0=Group:Name,1=Name") as ExifTool has it.
sub listOf
{
    my %entries;
    foreach (split /,/, shift) {
        my ($index, $name) = split /=/, $_, 2;
        $entries{$index} = $name;
    }
    return %entries ? \%entries : undef;
}

# Puts the outline's stand-ins in the table for the modules not loaded yet, and loads
# those it names to be loaded. False, with nothing done, when a line is not understood.
sub standIn
{
    my @lines = @_;
    my (@load, @tags);
    foreach (@lines) {
        my @fields = split /\t/, $_, -1;
        return 0 unless @fields > 1 and $fields[1] =~ /^\w+$/;
        if ($fields[0] eq 'load') {
            push @load, $fields[1];
        } elsif ($fields[0] eq 'tag' and @fields == 8) {
            push @tags, \@fields;
        } else {
            return 0;
        }
    }
    install();
    eval "require Image::ExifTool::$_" foreach @load;
    Image::ExifTool::GetTagTable('Image::ExifTool::Composite');
    foreach (@tags) {
        my (undef, $module, $key, $name, $require, $desire, $inhibit, $subDoc) = @$_;
        next if loaded($module);
        my %info = (Name => $name, CorvaneStandIn => $module);
        $info{Require} = listOf($require) if length $require;
        $info{Desire} = listOf($desire) if length $desire;
        $info{Inhibit} = listOf($inhibit) if length $inhibit;
        if ($subDoc eq 'yes') {
            $info{SubDoc} = 1;
        } elsif ($subDoc =~ s/^list,?//) {
            $info{SubDoc} = [ split /,/, $subDoc ];
        }
        $$composites{$key} = \%info;
        push @{$standIns{$module}}, $key;
    }
    ++$tableVersion;
    return 1;
}

sub removeStandIns
{
    my ($module) = @_;
    my $keys = delete $standIns{$module} or return;
    delete $$composites{$_} foreach @$keys;
    ++$tableVersion;
}

# What BuildCompositeTags looks at of a tag: it goes through the indices of the
# Require/Desire/Inhibit lists from 0 and stops at the first index none of them has,
# taking the Require entry of an index before the Desire entry before the Inhibit one.
# Gives the entries that must all be there for the tag to be built, and those of which
# one must be; nothing when the lists are not as ExifTool leaves them, or have nothing
# at index 0 (such a tag is built for every file).
sub needs
{
    my ($info) = @_;
    my ($require, $desire, $inhibit) = map { $_ || {} } @$info{qw(Require Desire Inhibit)};
    return () if grep { ref $_ ne 'HASH' } $require, $desire, $inhibit;
    return () unless $$require{0} or $$desire{0} or $$inhibit{0};
    my (@required, @named);
    for (my $index = 0; ; ++$index) {
        my $entry = $$require{$index} || $$desire{$index};
        last unless $entry or $$inhibit{$index};
        next unless $entry;
        push @named, $entry;
        push @required, $entry if $$require{$index};
    }
    return (required => \@required, named => \@named);
}

sub nameOf { return $_[0] =~ s/.*://r }

# The table as BuildCompositeTags sees it, worked out again when it changes: each tag's
# needs, the names in any tag's lists, those a tag waits for, and the tags that may be
# left out of the building for a file (see decide).
my ($planVersion, @plan, %listed, %awaited, %compositeName, %compositeGroup, %decisions) = (-1);

sub plan
{
    return if $planVersion == $tableVersion;
    $planVersion = $tableVersion;
    @plan = ();
    %listed = %awaited = %compositeName = %decisions = ();
    # (ExifTool's categories, which a Composite tag's third group is one of)
    %compositeGroup = map { lc($_) => 1 } qw(Composite Audio Author Camera Device Document ExifTool
                                              Image Location Other Preview Printing Time Unknown Video);
    foreach my $key (sort keys %$composites) {
        my $info = $$composites{$key};
        next unless ref $info eq 'HASH' and defined $$info{Name};
        $compositeName{$$info{Name}} = 1;
        $compositeGroup{lc $$info{Groups}{2}} = 1 if ref $$info{Groups} eq 'HASH' and $$info{Groups}{2};
        my @entries;
        foreach my $list (grep { defined } @$info{qw(Require Desire Inhibit)}) {
            push @entries, ref $list eq 'HASH' ? values %$list : ref $list ? () : $list;
        }
        # (only a name without a group, or in the Composite group, waits for a tag
        # of that name to be built)
        my @awaits = map { s/^Composite://r } grep { !/:/ or /^Composite:/ } @entries;
        $awaited{$_} = 1 foreach @awaits;
        $listed{nameOf($_)} = 1 foreach @entries;
        push @plan, { key => $key, info => $info, awaits => \@awaits, needs($info) };
    }
    foreach my $tag (@plan) {
        my ($info, $required) = @$tag{qw(info required)};
        $$tag{omissible} = ($required and @$required and !$$info{Condition} and
                            !grep { $compositeName{$_} } @{$$tag{awaits}});
    }
}

# Whether a required entry can be matched by no tag of a file that has the named tags
# marked in `present`: the file has no tag of its name, and no Composite tag built
# meanwhile could stand in (none has that name, or the entry's group is not one a
# Composite tag is in).
sub missing
{
    my ($entry, $present) = @_;
    my $name = nameOf($entry);
    return 0 if $$present{$name};
    return 1 unless $compositeName{$name};
    return $entry =~ /^(.*):/ && !compositeGroup($1);
}

# What to do for a file that has the listed tags marked in its signature: the modules
# that may be wanted, the tags to leave out of the building, and the names that could
# be there once Composite tags are built.
#
# Modules: those of which a stand-in could be built (one whose required tags could all
# be there, and one of whose named tags could; a tag could be there when the file has a
# tag of that name, or when a Composite tag of that name could be built). Groups are
# not looked at here, so this errs on the side of loading; see wanted.
#
# Tags left out: those that lack a required tag that no Composite tag gives either (no
# Composite tag has its name, or it is named with a group no Composite tag is in), and
# have no Condition and wait for no Composite tag. Such a tag is not built and is never
# held back, so all it does in the building is put its name among those not built yet
# at the start, holding back the tags that wait for that name. A tag whose name some
# tag waits for is therefore kept unless another tag of that name is kept. Leaving the
# others out changes nothing but the time taken.
sub decide
{
    my ($signature) = @_;
    my %present = map { $_ => 1 } split /,/, $signature;
    my %there = %present;
    my @open = @plan;
    my %wanted;
    for (;;) {
        my @rest;
        foreach my $tag (@open) {
            my ($info, $required, $named) = @$tag{qw(info required named)};
            my $couldBuild = !$required ||
                ((grep { $there{nameOf($_)} } @$named) && !grep { !$there{nameOf($_)} } @$required);
            if ($couldBuild) {
                $there{$$info{Name}} = 1;
                $wanted{$$info{CorvaneStandIn}} = 1 if $$info{CorvaneStandIn};
            } else {
                push @rest, $tag;
            }
        }
        last if @rest == @open;
        @open = @rest;
    }
    my (%kept, @left);
    foreach my $tag (@plan) {
        my ($info, $required) = @$tag{qw(info required)};
        if ($$tag{omissible} and grep { missing($_, \%present) } @$required) {
            push @left, $tag;
        } else {
            $kept{$$info{Name}} = 1;
        }
    }
    my @keys;
    foreach my $tag (@left) {
        my $name = $$tag{info}{Name};
        if ($awaited{$name} and !$kept{$name}) {
            $kept{$name} = 1;
        } else {
            push @keys, $$tag{key};
        }
    }
    my %table = %$composites;
    delete @table{@keys} unless $Corvane::without{leftOut};
    return { modules => [ sort keys %wanted ], table => \%table, there => \%there };
}

# Whether a tag of a group could match the group of a Composite tag.
sub compositeGroup
{
    foreach my $part (split /:/, shift) {
        # (a family number or a tag ID is taken to match)
        next if $part =~ /^(\d|id-)/i;
        my $group = lc $part;
        next if $compositeGroup{$group} or $group =~ /^(main|doc\d*|copy\d*|file\d*|\*|all)$/;
        return 0;
    }
    return 1;
}

# Whether a tag of the file is in a group, as BuildCompositeTags asks it (through
# GroupMatches, which asks GetGroup for every group of the tag). The answer depends on
# the tag's definition (its groups and ID), its copy number, any extra groups it was
# given and whether IDs are shown in hex; for a tag without extra groups it is kept,
# with the definition (so that the definition, and the answer's key, stay as they
# are). Few copies are kept, so that a file with thousands of copies of a tag does not
# grow the store.
my %inGroup;
my $groupMatches = \&Image::ExifTool::GroupMatches;

# What a tag's group answers depend on besides its copy number and extra groups: its
# definition, the groups it has now, and whether IDs are shown in hex.
sub definition
{
    my ($self, $info) = @_;
    my $groups = $$info{Groups} || {};
    return join "\0", $info, $$self{OPTIONS}{HexTagIDs} ? 1 : 0, map { $$groups{$_} // '' } 0 .. 2;
}

sub inGroup
{
    my ($self, $group, $key) = @_;
    my $info = $$self{TAG_INFO}{$key};
    my $copy = $key =~ / \((\d+)\)$/ ? $1 : 0;
    return defined scalar $groupMatches->($self, $group, [ $key ])
        if !$info or $$self{TAG_EXTRA}{$key} or $copy > 8;
    my $id = join "\0", $group, $copy, definition($self, $info);
    my $known = $inGroup{$id} //= [ $info, defined scalar $groupMatches->($self, $group, [ $key ]) ];
    return $$known[1];
}

# GroupMatches as BuildCompositeTags calls it, each tag's answer kept as inGroup keeps it.
sub groupMatchesKept($$$)
{
    my ($self, $group, $keys) = @_;
    my @matches = grep { inGroup($self, $group, $_) } ref $keys ? @$keys : $keys;
    return wantarray ? @matches : $matches[0];
}

# Whether a list entry could be matched for the file, its group looked at as
# BuildCompositeTags does.
sub couldMatch
{
    my ($self, $entry, $there) = @_;
    my ($group, $name) = $entry =~ /^(.*):(.+)$/ ? ($1, $2) : (undef, $entry);
    return $$there{$name} if !defined $group or lc $group eq 'composite';
    return 1 if $$there{$name} and $compositeName{$name} and compositeGroup($group);
    my ($value, $repeated) = @$self{qw(VALUE DUPL_TAG)};
    my @keys = grep { defined $$value{$_} } $name, map { "$name ($_)" } 1 .. ($$repeated{$name} || 0);
    return 0 unless @keys;
    return 1 if $group =~ /(^|:)(Main|Doc\d+)(:|$)/;
    return scalar grep { inGroup($self, $group, $_) } @keys;
}

# What the looks of a decision depend on in a file: for each name that its candidates'
# lists name with a group, the tags of that name the file has, each by its key (which
# holds its copy number), definition and groups, as inGroup answers by them; undef when
# such a tag was given groups of its own (its looks are then made anew).
sub facts
{
    my ($self, $names) = @_;
    my ($value, $repeated, $infos, $extra) = @$self{qw(VALUE DUPL_TAG TAG_INFO TAG_EXTRA)};
    my @facts;
    foreach my $name (@$names) {
        my $copies = $$repeated{$name};
        foreach my $key ($copies ? ($name, map { "$name ($_)" } 1 .. $copies) : $name) {
            next unless defined $$value{$key};
            my $info = $$infos{$key};
            return undef if !$info or $$extra{$key};
            push @facts, join "\0", $key, definition($self, $info);
        }
    }
    return join "\n", @facts;
}

# The modules of a decision of which a stand-in could be built for the file, the
# groups of its required and named tags looked at. The answer is kept for the files
# whose facts are the same (up to a number of answers a decision), so a look costs
# little; still, a module loaded costs nothing more a file, so after as many files as
# loading the modules costs in looks (about 2,000) they are loaded.
sub wanted
{
    my ($self, $decision) = @_;
    my @modules = @{$$decision{modules}} or return ();
    return @modules if ++$$decision{looks} > 2048;
    my $candidates = $$decision{candidates} //= do {
        my %modules = map { $_ => 1 } @modules;
        [ grep { $$_{info}{CorvaneStandIn} and $modules{$$_{info}{CorvaneStandIn}} } @plan ];
    };
    my $names = $$decision{factNames} //= do {
        my %names;
        foreach my $tag (@$candidates) {
            foreach (@{$$tag{required}}, @{$$tag{named}}) {
                $names{$2} = 1 if /^(.*):(.+)$/ and lc $1 ne 'composite';
            }
        }
        [ sort keys %names ];
    };
    my $facts = facts($self, $names);
    my $answers = $$decision{answers} //= {};
    if (defined $facts and my $known = $$answers{$facts}) {
        return @$known;
    }
    my $there = $$decision{there};
    my %found;
    foreach my $tag (@$candidates) {
        my ($info, $required, $named) = @$tag{qw(info required named)};
        my $module = $$info{CorvaneStandIn};
        next if $found{$module} or grep { !couldMatch($self, $_, $there) } @$required;
        $found{$module} = 1 if grep { couldMatch($self, $_, $there) } @$named;
    }
    my @wanted = sort keys %found;
    $$answers{$facts} = \@wanted if defined $facts and keys %$answers < 256;
    return @wanted;
}

# The listed names of which the file has tags (a tag without a value counts).
sub signature
{
    my ($self) = @_;
    my @names = (keys %{$$self{VALUE} || {}}, keys %{$$self{DUPL_TAG} || {}});
    my %present = map { $_ => 1 } grep { $listed{$_} } @names;
    return join ',', sort keys %present;
}

# Takes over ExifTool's building of a file's Composite tags and its adding of a module's
# Composite tags to the table. $building is true while a file's tags are being built.
our $building;

sub install
{
    no warnings 'redefine';
    my $add = \&Image::ExifTool::AddCompositeTags;
    *Image::ExifTool::AddCompositeTags = sub ($;$) {
        removeStandIns($1) if !ref $_[0] and $_[0] =~ /^Image::ExifTool::(\w+)$/;
        ++$tableVersion;
        goto &$add unless $building;
        local $Image::ExifTool::allTables{'Image::ExifTool::Composite'} = $composites;
        return $add->(@_);
    };
    *Image::ExifTool::GroupMatches = sub ($$$) {
        goto &$groupMatches unless $building;
        goto &groupMatchesKept;
    };
    my $build = \&Image::ExifTool::BuildCompositeTags;
    *Image::ExifTool::BuildCompositeTags = sub ($) {
        my ($self) = @_;
        local $@;
        my $decision;
        for (;;) {
            plan();
            my $signature = signature($self);
            $decision = $decisions{$signature} //= decide($signature);
            my @modules = wanted($self, $decision) or last;
            eval "require Image::ExifTool::$_" foreach @modules;
            # (loading them took their stand-ins out; one that could not be loaded has
            # no tags in the table either when every module is loaded)
            removeStandIns($_) foreach @modules;
        }
        # (a module loaded during the building adds its tags to the whole table)
        local $building = 1;
        local $Image::ExifTool::allTables{'Image::ExifTool::Composite'} = $$decision{table};
        $build->($self);
    };
}

# A filtered run names the fields it keeps, one a line as the report names them
# (-userParam CorvaneKeep=...): ExifTool then converts and prints only the tags that can
# give such a line, the version line and an Error, and no other. Every tag is still
# read, and every Composite tag built from what it needs, as without the request. A tag
# is kept with every other tag of its name (of those, ExifTool prints one by priority),
# a description is compared without regard to the case of ASCII letters, and one that
# holds ": " (which a line's name cannot) is always kept: the report holds every line
# the run keeps, in its order, and fewer others.
package Corvane::Kept;

my ($request, %names);  # the request last seen, and the names it keeps in lower case
our $kept;              # while ExifTool gathers a file's values: the tag names it keeps
our $depth = -1;        # the depth of GetValue calls within GetInfo (-1: outside it)

sub names
{
    my $text = shift;
    return \%names if defined $request and $request eq $text;
    $request = $text;
    %names = map { lc($_) => 1 } grep { length } map { s/^ +| +$//gr } split /\n/, $text;
    $names{'exiftool version number'} = $names{error} = 1;
    return \%names;
}

sub install
{
    my $getInfo = \&Image::ExifTool::GetInfo;
    my $getValue = \&Image::ExifTool::GetValue;
    no warnings 'redefine';
    *Image::ExifTool::GetInfo = sub ($;@) {
        my $self = $_[0];
        my $text = $$self{OPTIONS}{UserParam}{corvanekeep};
        return &$getInfo unless defined $text and $depth < 0;
        my $names = names($text);
        my %tags;
        foreach my $key (keys %{$$self{VALUE}}) {
            my $description = $self->GetDescription($key);
            next unless $description =~ /: / or $$names{lc($description =~ s/^ +| +$//gr)};
            $tags{$key =~ s/ \(.*//sr} = 1;
        }
        local $kept = \%tags;
        local $depth = 0;
        return &$getInfo;
    };
    *Image::ExifTool::GetValue = sub ($$;$) {
        return &$getValue if $depth < 0;
        return wantarray ? () : undef if $depth == 0 and not ref $_[1] and not $$kept{$_[1] =~ s/ \(.*//sr};
        local $depth = $depth + 1;
        return &$getValue;
    };
}

install();

package Corvane::Composites;

# %Corvane::without turns parts off for bench/bench_tool_parts.py, which measures what
# each saves: conversions (compiled once), outline (the stand-ins), leftOut (the tags left
# out of a file's building).
our $fastPath = 0;
if ($ENV{CORVANE_EXIFTOOL_PLAIN} or ($Corvane::without{outline} and !followed(codeDigest()))) {
    loadAll();
} elsif ($Corvane::without{outline}) {
    loadAll();
    install();
    Corvane::Conversions::install() unless $Corvane::without{conversions};
    $fastPath = 1;
} elsif ($userConfiguration) {
    loadAll();
    Corvane::Conversions::install() if followed(codeDigest());
    $fastPath = followed(codeDigest()) ? 1 : 0;
} else {
    my ($modules, $code, @lines) = readOutline($outline);
    if ($modules and !followed($code)) {
        loadAll(@$modules);
    } elsif (!$modules or !standIn(@lines)) {
        $code = codeDigest();
        install() if followed($code);
        my @modules = loadAll();
        writeOutline($outline, $code, @modules) if defined $outline and length $outline;
    }
    Corvane::Conversions::install() if followed($code) and !$Corvane::without{conversions};
    $fastPath = followed($code) ? 1 : 0;
}
if ($ENV{CORVANE_TELL_PATH}) {
    # (with a user configuration every module is loaded, and only the conversions are compiled)
    print STDERR "corvane-exiftool-path: ", ($fastPath ? ($userConfiguration ? 'compiled' : 'fast') : 'plain'), " ",
        codeDigest(), "\n";
}

1;
